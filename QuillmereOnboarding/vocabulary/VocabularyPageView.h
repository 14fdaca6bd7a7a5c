#pragma once

#include <QString>
#include <QWidget>

namespace quillmere {

// The "Vocabulary" page of the settings window; built afresh each time it is selected.
class VocabularyPageView : public QWidget
{
    Q_OBJECT

public:
    explicit VocabularyPageView(QWidget *parent = nullptr);
};

} // namespace quillmere
