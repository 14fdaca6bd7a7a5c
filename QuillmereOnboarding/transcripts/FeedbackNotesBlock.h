#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace quillmere {

// The optional notes for the team, with a placeholder while they are blank.
class FeedbackNotesBlock : public QWidget
{
    Q_OBJECT

public:
    explicit FeedbackNotesBlock(QWidget *parent = nullptr);

    QString text() const;

signals:
    void textChanged();

private:
    void showPlaceholder();

    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_placeholder = nullptr;
};

} // namespace quillmere
