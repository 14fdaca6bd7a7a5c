#pragma once

#include <QWidget>

namespace quillmere {

// Holds one content widget at a set width, centred, whatever width the holder gets:
// the content's width never becomes the window's minimum, so the window can still
// narrow and the content follows on the next layout pass.
class CenteredColumn : public QWidget
{
    Q_OBJECT

public:
    explicit CenteredColumn(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    void setColumnWidth(int width);
    int columnWidth() const { return m_width; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int contentHeight() const;
    void place();

    QWidget *m_content;
    int m_width = 0;
};

} // namespace quillmere
