#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace quillmere {

class FittedLabel;

// This build's release notes: the title and date, at most a few notes, then the link to
// the full changelog, which the page opens.
class ReleaseNotesRow : public QWidget
{
    Q_OBJECT

public:
    explicit ReleaseNotesRow(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // None when the manifest gives no date.
    QLabel *dateChip() const { return m_dateChip; }
    QList<FittedLabel *> noteLabels() const { return m_noteLabels; }

signals:
    void changelogRequested();

private:
    QLabel *m_title = nullptr;
    QLabel *m_dateChip = nullptr;
    QList<FittedLabel *> m_noteLabels;
};

} // namespace quillmere
