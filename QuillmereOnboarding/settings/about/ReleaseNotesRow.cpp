/*
 * Builds the release-notes row: an icon beside a column holding the title with an optional date
 * chip, one dotted line per note, and a changelog link. A click on the link becomes the row's
 * changelogRequested signal. The version and manifest are read once in the constructor and shared
 * by the title, date and notes, so all three come from one reading of the manifest. The labels it
 * makes are kept for the accessors.
 */
#include "settings/about/ReleaseNotesRow.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/SettingsIconView.h"
#include "components/StatusDot.h"
#include "components/SymbolLabel.h"
#include "components/TokenLabel.h"
#include "settings/about/AboutPageRow.h"
#include "settings/about/AboutPageTexts.h"
#include "settings/about/ReleaseNotes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// A small rounded chip behind a text label.
class ChipLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 0.75 pen width so the stroke falls wholly inside the widget.
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375), 5);
        painter.fillPath(shape, tokens::whiteWithOpacity(0.06));
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.14), 0.75));
        // Ended before the base paint, which opens its own painter on this widget; two painters
        // cannot be active on one widget.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

using namespace aboutpage;

ReleaseNotesRow::ReleaseNotesRow(QWidget *parent)
    : QWidget(parent)
{
    QWidget *notes = this;
    auto *notesLine = new QHBoxLayout(notes);
    notesLine->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowVerticalInset, tokens::kCardRowInset,
                                  tokens::kCardRowVerticalInset);
    notesLine->setSpacing(0);
    auto *notesIcon = new SettingsIconView(QStringLiteral("doc.text.fill"), tokens::textSecondary(), 15,
                                           SettingsIconStyle::glyph, notes);
    notesLine->addWidget(notesIcon, 0, Qt::AlignTop);
    notesLine->addSpacing(kIconGap);
    auto *notesColumn = new QVBoxLayout;
    notesColumn->setSpacing(8);
    notesColumn->setContentsMargins(0, 1, 0, 0);
    const std::optional<QString> version = about::bundleShortVersion();
    // Loaded here once, because each load reads the file afresh; the same manifest serves the date
    // and the notes.
    const ReleaseManifest manifest = loadReleaseManifest();
    auto *titleLine = new QHBoxLayout;
    m_title = makeTokenLabel(about::releaseNotesTitle(version), tokens::rowLabelFont(), tokens::textPrimary(), notes);
    titleLine->addWidget(m_title);
    titleLine->addStretch(1);
    // Without a date for this exact version no chip is made, and dateChip() stays null.
    if (const auto date = formattedReleaseDate(version, manifest)) {
        QFont mono = tokens::systemFont(10, QFont::Medium);
        // The style hint and the generic monospace family ask for a fixed-width face without
        // naming one.
        mono.setStyleHint(QFont::Monospace);
        mono.setFamilies({QStringLiteral("monospace")});
        m_dateChip = new ChipLabel(*date, notes);
        m_dateChip->setFont(mono);
        QPalette palette = m_dateChip->palette();
        // WindowText is the colour QLabel draws its text in.
        palette.setColor(QPalette::WindowText, tokens::textSecondary());
        m_dateChip->setPalette(palette);
        m_dateChip->setContentsMargins(7, 2, 7, 2);
        titleLine->addWidget(m_dateChip);
    }
    notesColumn->addLayout(titleLine);
    auto *noteList = new QVBoxLayout;
    noteList->setSpacing(5);
    for (const QString &note : about::currentReleaseNotes(version, manifest)) {
        auto *noteRow = new QHBoxLayout;
        noteRow->setSpacing(8);
        noteRow->addWidget(
            new StatusDot(tokens::withOpacity(tokens::textSecondary(), 0.85), QRectF(0, 5.5, 3.5, 3.5), notes), 0,
            Qt::AlignTop);
        // At most two lines, the second cut with an ellipsis.
        auto *label = new FittedLabel(note, notes);
        label->setTextFont(tokens::captionFont());
        label->setColor(tokens::textSecondary());
        label->setMaximumLines(2);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Ignored width lets a long note take only the width it is given instead of widening the
        // row; height-for-width lets the layout give it the height its wrapped lines need at that
        // width.
        QSizePolicy notePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        notePolicy.setHeightForWidth(true);
        label->setSizePolicy(notePolicy);
        noteRow->addWidget(label, 1);
        noteList->addLayout(noteRow);
        m_noteLabels << label;
    }
    notesColumn->addLayout(noteList);
    auto *changelog = new PlainButton(notes);
    // The button's visible text lives in a child label, so the name is set on the button itself
    // for assistive tools.
    changelog->setAccessibleName(QStringLiteral("View full changelog"));
    auto *changelogLine = new QHBoxLayout(changelog);
    // Room for the ring around the text, as every text link has.
    const QSize ringRoom = focusring::kTextPadding;
    changelogLine->setContentsMargins(ringRoom.width(), ringRoom.height(), ringRoom.width(), ringRoom.height());
    changelogLine->setSpacing(5);
    QLabel *changelogText =
        makeTokenLabel(QStringLiteral("View full changelog"), captionSemibold(), tokens::textPrimary(), changelog);
    // Clicks on the label fall through to the button beneath.
    changelogText->setAttribute(Qt::WA_TransparentForMouseEvents);
    changelogLine->addWidget(changelogText);
    changelogLine->addWidget(
        new SymbolLabel(QStringLiteral("arrow.up.right"), 9, QFont::DemiBold, tokens::textSecondary(), changelog));
    connect(changelog, &QAbstractButton::clicked, this, &ReleaseNotesRow::changelogRequested);
    // Left-aligned, so the button hugs its contents instead of spanning the column and taking
    // clicks across empty space.
    notesColumn->addWidget(changelog, 0, Qt::AlignLeft);
    notesLine->addLayout(notesColumn, 1);
}

} // namespace quillmere
