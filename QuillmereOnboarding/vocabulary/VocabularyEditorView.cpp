/*
 * A window-modal dialog that edits one vocabulary entry's preferred word and heard-as text. The
 * constructor fills two EditorFields with the entry's trimmed texts and wires each text change to
 * updateSaveButton, which enables Save only while canSave holds. Clicking Save runs saveIfValid,
 * which checks again, shows a message under the fields on failure and otherwise emits
 * saveRequested with both texts trimmed. Nothing here calls accept: Cancel rejects the dialog, and
 * whoever receives saveRequested decides when it closes.
 */
#include "vocabulary/VocabularyEditorView.h"

#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/OutlinedButton.h"
#include "components/PrimaryButton.h"
#include "components/TokenLabel.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEdits.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {
namespace {

// Corner radius shared by the painted background and the focus ring, so the ring follows the
// field's outline.
constexpr qreal kFieldRadius = 6;

// A plain field on a rounded, lightly filled and stroked rectangle, ringed along that
// rectangle's edge when the keyboard brings the focus to it.
class EditorField : public QLineEdit
{
public:
    explicit EditorField(const QString &text, QWidget *parent)
        : QLineEdit(text, parent)
    {
        // The native frame is off and Base is transparent, so only the rounded shape painted in
        // paintEvent shows behind the text; the 10 px side margins keep the text clear of the
        // corners.
        setFrame(false);
        setFont(tokens::systemFont(13, QFont::Normal));
        setFixedHeight(32);
        setTextMargins(10, 0, 10, 0);
        QPalette p = palette();
        p.setColor(QPalette::Text, tokens::textPrimary());
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
        focusring::drawOver(this, kFieldRadius);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The painter lives in this inner block so it ends before QLineEdit::paintEvent opens
            // its own; Qt lets only one painter work on a widget at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // Inset by 0.4 on each side, half the 0.8 pen width, so the stroke centred on the path
            // stays inside the widget and is not clipped at its edges.
            shape.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), kFieldRadius, kFieldRadius);
            painter.fillPath(shape, tokens::whiteWithOpacity(0.055));
            painter.setPen(QPen(tokens::withOpacity(tokens::controlBorder(), 0.65), 0.8));
            painter.drawPath(shape);
        }
        QLineEdit::paintEvent(event);
    }
};

// Stacks label, wrapped hint and field 5 px apart; the field is reparented into the block, which
// its parent then owns, and takes the label as its accessible name.
QWidget *fieldBlock(const QString &label, const QString &hint, QLineEdit *field, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(makeTokenLabel(label, tokens::rowLabelFont(), tokens::textPrimary(), block));
    auto *hintLabel = makeTokenLabel(hint, tokens::captionFont(), tokens::textSecondary(), block);
    hintLabel->setWordWrap(true);
    layout->addWidget(hintLabel);
    field->setParent(block);
    field->setAccessibleName(label);
    layout->addWidget(field);
    return block;
}

} // namespace

VocabularyEditorView::VocabularyEditorView(const VocabularyEntry &entry, QWidget *parent)
    : QDialog(parent)
    , m_entry(entry)
{
    // Window-modal, so it blocks only its parent window; with the width fixed at kWidth, the
    // wrapped hint and validation texts decide the height.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Edit vocabulary"));
    setFixedWidth(kWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *heading = new QWidget(this);
    auto *headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(4);
    headingLayout->addWidget(makeTokenLabel(QStringLiteral("Edit vocabulary"), tokens::systemFont(18, QFont::DemiBold),
                                            tokens::textPrimary(), heading));
    auto *subtitle =
        makeTokenLabel(QStringLiteral("Preferred terms are single words. Spaced forms can be corrected into one term."),
                       tokens::rowDetailFont(), tokens::textSecondary(), heading);
    subtitle->setWordWrap(true);
    headingLayout->addWidget(subtitle);
    layout->addWidget(heading);

    // Both fields start from the trimmed texts, so stored words with surrounding spaces show, and
    // are saved, without them.
    m_preferred = new EditorField(text::trimmed(entry.replacementWord), this);
    m_heard = new EditorField(text::trimmed(entry.originalWord), this);
    layout->addWidget(fieldBlock(QStringLiteral("Preferred word"), QStringLiteral("The spelling Quillmere should use."),
                                 m_preferred, this));
    layout->addWidget(fieldBlock(QStringLiteral("Heard as"),
                                 QStringLiteral("Optional incorrect word or spaced form this should replace."), m_heard,
                                 this));

    // Hidden until a save attempt fails; it holds one message at a time, the one for the first
    // check that failed.
    m_validation = makeTokenLabel(QString(), tokens::captionFont(), tokens::systemOrange(), this);
    m_validation->setWordWrap(true);
    m_validation->hide();
    layout->addWidget(m_validation);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new OutlinedButton(QStringLiteral("Cancel"), this);
    m_save = new PrimaryButton(QStringLiteral("Save"), 22, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &VocabularyEditorView::saveIfValid);
    connect(m_preferred, &QLineEdit::textChanged, this, &VocabularyEditorView::updateSaveButton);
    connect(m_heard, &QLineEdit::textChanged, this, &VocabularyEditorView::updateSaveButton);
    // Run once here so Save starts out matching the prefilled texts, for example disabled for an
    // entry whose preferred word is empty.
    updateSaveButton();
}

bool VocabularyEditorView::canSave() const
{
    // The preferred word must be one word and fails when empty; heard-as may be empty and
    // otherwise must pass isWithinWordLimit.
    return isSingleVocabularyWord(m_preferred->text(), false) && isWithinWordLimit(m_heard->text(), true);
}

void VocabularyEditorView::saveIfValid()
{
    // Checked again instead of trusting the button state, since saveIfValid is public; the
    // preferred word is checked first, so when both texts fail only its message shows.
    if (!isSingleVocabularyWord(m_preferred->text(), false)) {
        m_validation->setText(QStringLiteral("Enter one preferred word without spaces."));
        m_validation->show();
        return;
    }
    if (!isWithinWordLimit(m_heard->text(), true)) {
        m_validation->setText(QStringLiteral("\u2018Heard as\u2019 must be four words or fewer."));
        m_validation->show();
        return;
    }
    // Cleared on success so a message from an earlier attempt does not stay up after the request.
    m_validation->clear();
    m_validation->hide();
    emit saveRequested(text::trimmed(m_preferred->text()), text::trimmed(m_heard->text()));
}

void VocabularyEditorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole dialog with the card colour instead of the platform's window background.
    painter.fillRect(rect(), tokens::cardFill());
}

void VocabularyEditorView::keyPressEvent(QKeyEvent *event)
{
    // Return ends the edit in a field and presses no button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Every other key, Escape included, keeps QDialog's handling, so Escape still rejects the
    // dialog.
    QDialog::keyPressEvent(event);
}

void VocabularyEditorView::updateSaveButton()
{
    m_save->setEnabled(canSave());
}

} // namespace quillmere
