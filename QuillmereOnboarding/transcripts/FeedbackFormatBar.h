#pragma once

#include "transcripts/TranscriptFeedbackFormatting.h"

#include <QWidget>

namespace quillmere {

// Line break, paragraph, bullets and numbered list: the buttons that format the
// expected output.
class FeedbackFormatBar : public QWidget
{
    Q_OBJECT

public:
    explicit FeedbackFormatBar(QWidget *parent = nullptr);

signals:
    void formatRequested(TranscriptFeedbackFormatAction action);
};

} // namespace quillmere
