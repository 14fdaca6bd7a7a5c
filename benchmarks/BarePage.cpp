// The floor the page-switch benchmark measures the settings window against: a bare Qt
// window of the same size that, on a click in one of the given rows, throws its page
// away and builds a new one of plain labels, as many as the settings page of that row
// has widgets, in the same place.
//   bench_barepage PAGE_RECT ROW_RECT=LABELS ...   (rects as x,y,w,h in the window)
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <utility>
#include <vector>

namespace {

QRect parseRect(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

class BareWindow : public QWidget
{
public:
    BareWindow(QRect pageRect, std::vector<std::pair<QRect, int>> rows)
        : m_pageRect(pageRect)
        , m_rows(std::move(rows))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        for (const auto &[row, labels] : m_rows) {
            if (row.contains(event->position().toPoint())) {
                rebuild(labels);
                return;
            }
        }
    }

private:
    // Labels in rows of four cells over the page's area; those past its bottom are made
    // and laid out but clipped, as a scrolled page's are.
    void rebuild(int labels)
    {
        delete m_page;
        m_page = new QWidget(this);
        m_page->setGeometry(m_pageRect);
        const int cellWidth = m_pageRect.width() / 4;
        constexpr int kCellHeight = 22;
        for (int i = 0; i < labels; ++i) {
            auto *label = new QLabel(QStringLiteral("Label %1").arg(i), m_page);
            label->setGeometry((i % 4) * cellWidth, (i / 4) * kCellHeight, cellWidth, kCellHeight);
        }
        m_page->show();
    }

    QRect m_pageRect;
    std::vector<std::pair<QRect, int>> m_rows;
    QWidget *m_page = nullptr;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    std::vector<std::pair<QRect, int>> rows;
    for (const QString &argument : arguments.mid(1)) {
        const QStringList parts = argument.split(QLatin1Char('='));
        if (parts.size() == 2)
            rows.emplace_back(parseRect(parts[0]), parts[1].toInt());
    }
    BareWindow window(parseRect(arguments.first()), std::move(rows));
    window.resize(760, 520);
    window.show();
    return app.exec();
}
