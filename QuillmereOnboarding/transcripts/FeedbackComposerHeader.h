#pragma once

#include <QWidget>

namespace quillmere {

// The sheet's title over its subtitle, which says whether the report can be sent or only
// saved.
class FeedbackComposerHeader : public QWidget
{
    Q_OBJECT

public:
    explicit FeedbackComposerHeader(bool uploadAvailable, QWidget *parent = nullptr);
};

} // namespace quillmere
