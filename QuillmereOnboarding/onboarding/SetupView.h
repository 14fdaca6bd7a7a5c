#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace quillmere {

class ZoneGridView;

class CenteredColumn;
class PermissionManager;
class PermissionMiniCardView;
class PrimaryButton;
class TextRunsLabel;

// Every size of the permissions step, from the space it gets.
struct SetupLayout {
    bool compact = false;     // height below 600
    bool narrowCards = false; // width below 720: the permission cards stack
    qreal contentWidth = 0;   // W, the column of cards
    qreal topSpacing = 0;
    qreal bottomSpacing = 0;
    qreal columnSpacing = 0;
    bool introSideBySide = false; // W of 700 or more
    qreal introHorizontalPadding = 0;
    qreal introVerticalPadding = 0;
    qreal textColumnWidth = 0;   // b
    qreal illustrationWidth = 0; // c, the preview's largest width
};
SetupLayout setupLayoutFor(const QSizeF &available, qreal contentMaxWidth);

// The first onboarding step: what the product does, the three permissions and Next,
// which is enabled once all three are granted. It refreshes the permissions whenever
// the application becomes active while the step is shown.
class SetupView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kDefaultContentMaxWidth = 920;
    // After the granted count while no runtime runs to grant accessibility.
    static constexpr const char *kRuntimeMissingText = " \u00b7 Start the Quillmere runtime to allow Accessibility";
    static QColor defaultIconColor();

    explicit SetupView(PermissionManager *permissions, qreal contentMaxWidth = kDefaultContentMaxWidth,
                       const QColor &iconColor = defaultIconColor(), QWidget *parent = nullptr);

    SetupLayout currentLayout() const { return m_layout; }
    // Microphone, camera, accessibility.
    QList<PermissionMiniCardView *> permissionCards() const { return m_cards; }
    PrimaryButton *nextButton() const { return m_next; }
    QString statusText() const;
    // The intro card's introduction preview.
    QWidget *illustration() const { return m_illustration; }
    QWidget *introTextBlock() const { return m_introText; }
    // The column of the three cards.
    QWidget *column() const { return m_column; }
    // The last card: the granted count and Next.
    QWidget *footerCard() const { return m_footerCard; }

signals:
    // Next was clicked: the permissions are done.
    void startCalibrationRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *makeIntroduction();
    QBoxLayout *makePermissions(const QColor &iconColor);
    QBoxLayout *makePermissionCards(const QColor &iconColor);
    void applyLayout(const QSize &size);
    void syncFromPermissions();
    int grantedCount() const;

    QPointer<PermissionManager> m_permissions;
    qreal m_contentMaxWidth;
    SetupLayout m_layout;

    QVBoxLayout *m_outer = nullptr;
    QSpacerItem *m_topSpacer = nullptr;
    QSpacerItem *m_bottomSpacer = nullptr;
    QWidget *m_column = nullptr;
    CenteredColumn *m_holder = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QBoxLayout *m_introLayout = nullptr;
    QWidget *m_introText = nullptr;
    QLabel *m_description = nullptr;
    QWidget *m_illustration = nullptr;
    // The zone-grid preview in the illustration, made again when its width changes (its
    // frame is laid out for one width).
    ZoneGridView *m_zoneGrid = nullptr;
    qreal m_zoneGridWidth = -1;
    QBoxLayout *m_cardsLayout = nullptr;
    QList<PermissionMiniCardView *> m_cards;
    QWidget *m_footerCard = nullptr;
    TextRunsLabel *m_status = nullptr;
    PrimaryButton *m_next = nullptr;
};

} // namespace quillmere
