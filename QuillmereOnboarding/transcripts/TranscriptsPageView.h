#pragma once

#include <QString>
#include <QWidget>

namespace quillmere {

// The "Transcripts" page of the settings window; built afresh each time it is selected.
class TranscriptsPageView : public QWidget
{
    Q_OBJECT

public:
    explicit TranscriptsPageView(QWidget *parent = nullptr);
};

} // namespace quillmere
