#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace quillmere::testing {

// Catches what would go to the desktop's browser or mail program: while it lives, every
// URL of its schemes that the application opens is kept in `opened` instead.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(QStringList schemes);
    ~UrlCatcher() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url);

private:
    QStringList m_schemes;
};

} // namespace quillmere::testing
