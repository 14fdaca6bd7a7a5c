#pragma once

#include <QWidget>

namespace quillmere {

struct TranscriptHistoryEntry;

// The transcript as it was typed, read only, under its title and "Read only" capsule.
class TranscriptTextBlock : public QWidget
{
    Q_OBJECT

public:
    explicit TranscriptTextBlock(const TranscriptHistoryEntry &entry, QWidget *parent = nullptr);
};

} // namespace quillmere
