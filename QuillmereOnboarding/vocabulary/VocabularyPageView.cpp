#include "vocabulary/VocabularyPageView.h"

#include "components/Banner.h"
#include "components/ButtonStyles.h"
#include "components/DesignTokens.h"
#include "components/FocusRing.h"
#include "components/OutlinedButton.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsSection.h"
#include "components/SettingsSwitch.h"
#include "components/Sheet.h"
#include "components/TokenLabel.h"
#include "platform/ProductTexts.h"
#include "platform/SystemSymbols.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyEditorView.h"
#include "vocabulary/VocabularyEntryListView.h"
#include "vocabulary/VocabularyManager.h"
#include "vocabulary/VocabularyPageRules.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace quillmere {
namespace {

// The add button: the shared outlined look, drawn at opacity 0.48 while disabled.
class AddWordsButton : public OutlinedButton
{
public:
    using OutlinedButton::OutlinedButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(isEnabled() ? 1.0 : 0.48);
        buttonstyles::outlinedButtonLabel(painter, rect(), label(), icon(), interaction());
    }
};

QWidget *twoLineText(const QString &title, const QString &detail, int spacing, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary(), box));
    auto *detailLabel = makeTokenLabel(detail, tokens::rowDetailFont(), tokens::textSecondary(), box);
    detailLabel->setWordWrap(true);
    layout->addWidget(detailLabel);
    return box;
}

QScrollArea *enclosingScrollArea(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up))
            return scroll;
    }
    return nullptr;
}

// Each layout that settles posts the request of the one around it: settle them now,
// before anything is drawn at the new place.
void settleLayouts()
{
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Runs `change`, which may show or hide a banner above `anchor`, and scrolls the
// enclosing scroll area by as much as the banner moved `anchor`: a row under the pointer
// stays under it, and the next click lands where it was aimed.
void keepInPlace(QWidget *anchor, const std::function<void()> &change)
{
    QScrollArea *scroll = enclosingScrollArea(anchor);
    if (!scroll || !anchor->isVisible()) {
        change();
        return;
    }
    const int before = anchor->mapTo(scroll->viewport(), QPoint()).y();
    change();
    settleLayouts();
    const int moved = anchor->mapTo(scroll->viewport(), QPoint()).y() - before;
    if (moved != 0)
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + moved);
}

// Where the focused control is, in the scrolled page: for the list, its current row.
QRect focusArea(QWidget *focused, QWidget *page)
{
    QRect area = focused->rect();
    if (auto *list = qobject_cast<VocabularyEntryListView *>(focused); list && list->currentRow() >= 0)
        area = list->rowRect(list->currentRow());
    return QRect(focused->mapTo(page, area.topLeft()), area.size());
}

// Scrolls a banner that has just been shown into view, as long as the focused control
// stays in view too; when both do not fit, the banner is left where it is.
void bringIntoView(QWidget *banner, QWidget *focused)
{
    QScrollArea *scroll = enclosingScrollArea(banner);
    if (!scroll || !scroll->widget() || !banner->isVisible())
        return;
    settleLayouts();
    constexpr int kMargin = 8;
    if (focused && scroll->widget()->isAncestorOf(focused)) {
        const QRect focus = focusArea(focused, scroll->widget());
        const int bannerTop = banner->mapTo(scroll->widget(), QPoint()).y();
        if (focus.bottom() - bannerTop + 2 * kMargin > scroll->viewport()->height())
            return;
    }
    scroll->ensureWidgetVisible(banner, 0, kMargin);
}

} // namespace

VocabularyPageView::VocabularyPageView(VocabularyManager *manager, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
{
    Q_ASSERT(m_manager);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // As wide as its message (up to 600) and wrapping only when the page is narrower.
    m_successBanner = new Banner(QStringLiteral("checkmark.circle.fill"), tokens::textPrimary(), 600, this);
    m_errorBanner = new Banner(QStringLiteral("exclamationmark.circle.fill"), tokens::systemOrange(), 600, this);
    // While an edit waits for another process's lock: it is kept, and lands when it can.
    m_waitingBanner = new Banner(QStringLiteral("clock"), tokens::textSecondary(), 600, this);
    m_waitingBanner->setText(
        QStringLiteral("Waiting for another app to finish with your vocabulary. Your change is kept."));
    layout->addWidget(m_successBanner);
    layout->addWidget(m_errorBanner);
    layout->addWidget(m_waitingBanner);

    layout->addWidget(settingsSectionBox(QStringLiteral("Learning"), settingsCardSurface(makeLearningRow()), this));

    // "Vocabulary": the add-words bar, then the empty state or the list.
    auto *vocabulary = new QWidget;
    auto *vocabularyLayout = new QVBoxLayout(vocabulary);
    vocabularyLayout->setContentsMargins(0, 0, 0, 0);
    vocabularyLayout->setSpacing(0);

    auto *addCard = settingsCardSurface(makeAddBar());
    addCard->setFixedHeight(42);
    vocabularyLayout->addWidget(addCard);
    vocabularyLayout->addSpacing(8);

    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(14, 14, 14, 14);
    emptyLayout->addWidget(twoLineText(QStringLiteral("No vocabulary yet"),
                                       QStringLiteral("Words you add and corrections you make will appear here."), 6,
                                       empty));
    m_emptyState = settingsCardSurface(empty);
    vocabularyLayout->addWidget(m_emptyState);

    m_entryList = new VocabularyEntryListView;
    m_entryCard = m_entryList;
    vocabularyLayout->addWidget(m_entryCard);
    layout->addWidget(settingsSectionBox(QStringLiteral("Vocabulary"), vocabulary, this));
    layout->addStretch();

    connect(m_manager, &VocabularyManager::entriesChanged, this, &VocabularyPageView::showEntries);
    connect(m_manager, &VocabularyManager::automaticLearningEnabledChanged, this, &VocabularyPageView::showLearning);
    connect(m_manager, &VocabularyManager::waitingForLockChanged, m_waitingBanner, &QWidget::setVisible);
    m_waitingBanner->setVisible(m_manager->isWaitingForLock());
    connect(m_learningSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_manager->automaticLearningEnabled())
            setAutomaticLearning(on);
    });
    connect(m_addField, &QLineEdit::textChanged, this, &VocabularyPageView::updateAddBar);
    connect(m_addField, &QLineEdit::returnPressed, this, &VocabularyPageView::addPendingWords);
    connect(m_addButton, &QAbstractButton::clicked, this, &VocabularyPageView::addPendingWords);
    connect(m_entryList, &VocabularyEntryListView::editRequested, this, &VocabularyPageView::beginEditing);
    connect(m_entryList, &VocabularyEntryListView::removeRequested, this,
            [this](const VocabularyEntry &entry) { removeEntry(entry, m_entryList->isHandlingClick()); });

    showLearning();
    showEntries();
    updateAddBar();
    showMessages();
}

// The switch for learning from corrections, beside what it does.
QWidget *VocabularyPageView::makeLearningRow()
{
    auto *learning = new QWidget;
    auto *learningRow = new QHBoxLayout(learning);
    learningRow->setContentsMargins(14, 14, 14, 14);
    learningRow->setSpacing(14);
    learningRow->addWidget(twoLineText(QStringLiteral("Learn from word corrections"),
                                       platform::productText(platform::ProductText::vocabularyLearningDetail), 4,
                                       learning),
                           1, Qt::AlignTop);
    m_learningSwitch = new SettingsSwitch(QStringLiteral("Learn from word corrections"), false, learning);
    // Hidden until the vocabulary is read, in its place.
    QSizePolicy keepsPlace = m_learningSwitch->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    m_learningSwitch->setSizePolicy(keepsPlace);
    learningRow->addWidget(m_learningSwitch, 0, Qt::AlignTop);
    return learning;
}

// The field for new words and the add button.
QWidget *VocabularyPageView::makeAddBar()
{
    auto *addBar = new QWidget;
    auto *addRow = new QHBoxLayout(addBar);
    addRow->setContentsMargins(tokens::kCardRowInset, 0, 7, 0);
    addRow->setSpacing(10);
    m_addField = new QLineEdit(addBar);
    m_addField->setFrame(false);
    m_addField->setPlaceholderText(QStringLiteral("Add words, separated by commas"));
    // Qt reads a line edit's placeholder only as its description: the field has no label
    // but this line, so it is the name too.
    m_addField->setAccessibleName(m_addField->placeholderText());
    m_addField->setFont(tokens::systemFont(13, QFont::Normal));
    QPalette fieldPalette = m_addField->palette();
    fieldPalette.setColor(QPalette::Text, tokens::textPrimary());
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::PlaceholderText, tokens::textTertiary());
    m_addField->setPalette(fieldPalette);
    focusring::drawOver(m_addField, 6);
    addRow->addWidget(m_addField, 1);
    m_addButton = new AddWordsButton(
        platform::SystemSymbols::icon(QStringLiteral("plus"), tokens::textPrimary(), QFont::DemiBold),
        QStringLiteral("Add"), addBar);
    addRow->addWidget(m_addButton);
    return addBar;
}

VocabularyPageView::~VocabularyPageView()
{
    delete m_editor;
}

VocabularyEditorView *VocabularyPageView::editor() const
{
    return m_editor.data();
}

QString VocabularyPageView::pendingWords() const
{
    return m_addField->text();
}

void VocabularyPageView::showMessages()
{
    m_successBanner->setVisible(m_bannerMessage.has_value());
    m_successBanner->setText(m_bannerMessage.value_or(QString()));
    m_errorBanner->setVisible(m_errorMessage.has_value());
    m_errorBanner->setText(m_errorMessage.value_or(QString()));
}

void VocabularyPageView::showOutcome(bool failed)
{
    // The focused control keeps its place on screen as the banner comes in above it;
    // then the banner is scrolled into view where both fit.
    QWidget *focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused))
        keepInPlace(focused, [this] { showMessages(); });
    else
        showMessages();
    bringIntoView(failed ? m_errorBanner : m_successBanner, focused);
}

void VocabularyPageView::updateAddBar()
{
    const QString text = m_addField->text();
    m_addButton->setLabel(addButtonTitle(text));
    const bool canAdd = canAddPendingWords(text);
    m_addButton->setEnabled(canAdd);
    m_addButton->update();
    m_addButton->updateGeometry();
}

void VocabularyPageView::showEntries()
{
    // Until the first read arrives the page shows neither the list nor its empty state.
    const bool loaded = m_manager->isLoaded();
    const bool empty = m_manager->entries().isEmpty();
    m_emptyState->setVisible(loaded && empty);
    m_entryCard->setVisible(loaded && !empty);
    m_entryList->setRowLayout(m_manager->listLayout());
}

void VocabularyPageView::showLearning()
{
    // Shown again from the published value, also after a failed change; not before the
    // first read, which may turn it off.
    m_learningSwitch->setOn(m_manager->automaticLearningEnabled());
    m_learningSwitch->setVisible(m_manager->isLoaded());
}

void VocabularyPageView::addPendingWords()
{
    const QString submitted = m_addField->text();
    if (!canAddPendingWords(submitted)) {
        m_errorMessage = QStringLiteral("Enter individual words separated by spaces or commas.");
        showOutcome(true);
        return;
    }
    m_manager->addWords(
        splitVocabularyInput(submitted), this, [this, submitted](const VocabularyResult<QStringList> &added) {
            if (!added) {
                m_errorMessage = vocabularyEditFailureMessage(added.error());
                showOutcome(true);
                return;
            }
            // Words typed while the edit waited for the lock stay in the field.
            if (m_addField->text() == submitted)
                m_addField->clear();
            m_errorMessage.reset();
            const QStringList &words = added.value();
            m_bannerMessage = words.size() == 1
                                  ? QStringLiteral("Added \u201C%1\u201D to your vocabulary.").arg(words.first())
                                  : QStringLiteral("Added %1 words to your vocabulary.").arg(words.size());
            showOutcome(false);
            // Once the update has been drawn, the field takes the keyboard focus again.
            QTimer::singleShot(0, this, [this] { m_addField->setFocus(Qt::OtherFocusReason); });
        });
}

void VocabularyPageView::setAutomaticLearning(bool enabled)
{
    m_manager->setAutomaticLearningEnabled(enabled, this, [this, enabled](const VocabularyStatus &error) {
        if (error) {
            m_errorMessage = QStringLiteral("Quillmere couldn\u2019t update vocabulary learning.");
            showLearning();
        } else {
            m_errorMessage.reset();
            m_bannerMessage = enabled ? QStringLiteral("Quillmere will learn word corrections from its inserted text.")
                                      : QStringLiteral("Automatic vocabulary learning is off.");
        }
        showOutcome(bool(error));
    });
}

void VocabularyPageView::beginEditing(const VocabularyEntry &entry)
{
    // Opened from the focused list, the sheet hands the focus back to the list's row.
    m_listHadFocus = m_entryList->hasFocus();
    setEditorRequest(VocabularyEditorRequest{QUuid::createUuid(), entry});
}

void VocabularyPageView::saveEditedEntry(const VocabularyEntry &entry, const QString &preferred, const QString &heardAs)
{
    const std::optional<QUuid> request =
        m_editorRequest ? std::optional<QUuid>(m_editorRequest->id) : std::optional<QUuid>();
    m_manager->saveManualCorrection(entry, preferred, heardAs, this,
                                    [this, preferred, request](const VocabularyStatus &error) {
                                        if (error) {
                                            m_errorMessage = vocabularyEditFailureMessage(*error);
                                            showOutcome(true);
                                            return;
                                        }
                                        m_bannerMessage = QStringLiteral("Updated \u201C%1\u201D.").arg(preferred);
                                        m_errorMessage.reset();
                                        // Closes the sheet this save came from, not one opened since.
                                        if (m_editorRequest && request && m_editorRequest->id == *request)
                                            setEditorRequest(std::nullopt);
                                        showOutcome(false);
                                    });
}

void VocabularyPageView::removeVocabularyEntry(const VocabularyEntry &entry)
{
    removeEntry(entry, false);
}

void VocabularyPageView::removeEntry(const VocabularyEntry &entry, bool byClick)
{
    // Read before the removal: `entry` may be one of the manager's own, replaced by it.
    const QString word = text::trimmed(entry.replacementWord);
    m_manager->removeEntry(entry, this, [this, word, byClick](const VocabularyStatus &error) {
        if (error) {
            m_errorMessage = QStringLiteral("Quillmere couldn\u2019t remove that vocabulary entry.");
        } else {
            m_errorMessage.reset();
            m_bannerMessage = QStringLiteral("Removed \u201C%1\u201D from your vocabulary.").arg(word);
        }
        // After a click the pointer is on the list: the banner appearing above must not
        // move it. From the keyboard the banner comes into view with the row.
        if (byClick)
            keepInPlace(m_entryCard, [this] { showMessages(); });
        else
            showOutcome(bool(error));
    });
}

void VocabularyPageView::setEditorRequest(std::optional<VocabularyEditorRequest> request)
{
    m_editorRequest = std::move(request);
    if (m_editor) {
        m_editor->disconnect(this);
        m_editor->close();
        m_editor->deleteLater();
        m_editor = nullptr;
        // Back in this window, as after any other window, so that a ring it had returns.
        if (!m_editorRequest && m_listHadFocus && m_entryList->isVisible())
            m_entryList->setFocus(Qt::ActiveWindowFocusReason);
    }
    if (!m_editorRequest)
        return;
    const VocabularyEntry entry = m_editorRequest->entry;
    m_editor = new VocabularyEditorView(entry, this);
    connect(m_editor, &VocabularyEditorView::saveRequested, this,
            [this, entry](const QString &preferred, const QString &heardAs) {
                saveEditedEntry(entry, preferred, heardAs);
            });
    // Cancel dismisses the sheet, which ends the request.
    connect(m_editor, &QDialog::rejected, this, [this] { setEditorRequest(std::nullopt); });
    sheet::open(m_editor);
}

} // namespace quillmere
