/*
 * Builds the Help & Support card as one divided card of five rows. Clicks on the three link rows
 * become the card's own signals. The two switches and the login detail label are kept so the page
 * can set and read their values. The rows are made in one order, but the list passed to
 * dividedCard sets the order they are shown in.
 */
#include "settings/about/HelpSupportCard.h"

#include "components/SettingsSection.h"
#include "settings/about/AboutPageRow.h"

#include <QVBoxLayout>

namespace quillmere {

using namespace aboutpage;

// The support links, then the analytics and login-item switches.
HelpSupportCard::HelpSupportCard(QWidget *parent)
    : QWidget(parent)
{
    // Receives the analytics row's detail label; the card keeps no handle to it.
    QLabel *unusedDetail = nullptr;
    QWidget *analyticsRow =
        switchRow(QStringLiteral("chart.bar"), QStringLiteral("Share analytics"),
                  QStringLiteral("Help us improve with anonymous diagnostics"), &m_analyticsSwitch, &unusedDetail);
    QWidget *loginRow =
        switchRow(QStringLiteral("power"), QStringLiteral("Open at login"), QString(), &m_loginSwitch, &m_loginDetail);
    PlainButton *feedbackRow = linkRow(QStringLiteral("envelope.fill"), QStringLiteral("Send feedback"),
                                       QStringLiteral("Tell us what we should improve"));
    connect(feedbackRow, &QAbstractButton::clicked, this, &HelpSupportCard::feedbackMailRequested);
    PlainButton *articlesRow = linkRow(QStringLiteral("book.closed.fill"), QStringLiteral("Help articles"),
                                       QStringLiteral("Guides for setup, calibration, and transcription"));
    connect(articlesRow, &QAbstractButton::clicked, this, &HelpSupportCard::helpArticlesRequested);
    PlainButton *supportRow = linkRow(QStringLiteral("lifepreserver.fill"), QStringLiteral("Get support"),
                                      QStringLiteral("Contact the team for help"));
    connect(supportRow, &QAbstractButton::clicked, this, &HelpSupportCard::supportRequested);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The list order sets the display order: links first, switches last.
    layout->addWidget(dividedCard({feedbackRow, articlesRow, supportRow, analyticsRow, loginRow}));
}

} // namespace quillmere
