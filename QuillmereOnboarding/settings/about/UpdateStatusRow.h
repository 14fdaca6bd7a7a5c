#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace quillmere {

namespace aboutpage {

// The update button's label: text on a small rounded rectangle, highlighted while an
// update is in hand or under way.
class UpdateActionButton : public QAbstractButton
{
public:
    explicit UpdateActionButton(QWidget *parent);
    void setActivity(bool activity);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_activity = false;
};

} // namespace aboutpage

// The update's state, with the button that acts on it. The page fills in its texts.
class UpdateStatusRow : public QWidget
{
    Q_OBJECT

public:
    explicit UpdateStatusRow(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *detailLabel() const { return m_detail; }
    aboutpage::UpdateActionButton *actionButton() const { return m_action; }

private:
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    aboutpage::UpdateActionButton *m_action = nullptr;
};

} // namespace quillmere
