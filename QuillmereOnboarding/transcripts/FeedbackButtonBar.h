#pragma once

#include <QWidget>

namespace quillmere {

class OutlinedButton;
class PrimaryButton;

// Cancel on the left; Save Local Copy and Submit Feedback on the right.
class FeedbackButtonBar : public QWidget
{
    Q_OBJECT

public:
    explicit FeedbackButtonBar(QWidget *parent = nullptr);

    // While a report is under way neither can be pressed again, and Submit says so.
    void showState(bool canSubmit, bool submitting);

signals:
    void cancelRequested();
    void saveLocalCopyRequested();
    void submitRequested();

private:
    OutlinedButton *m_cancel = nullptr;
    OutlinedButton *m_saveLocalCopy = nullptr;
    PrimaryButton *m_submit = nullptr;
};

} // namespace quillmere
