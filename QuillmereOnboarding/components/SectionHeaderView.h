#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace quillmere {

// The title line above a group of cards: the title at the left in sectionTitleFont and
// textSecondary, an optional short note at the right in captionFont and textTertiary.
class SectionHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit SectionHeaderView(const QString &title, const std::optional<QString> &trailing = std::nullopt,
                               QWidget *parent = nullptr);

    QString title() const;
    std::optional<QString> trailing() const { return m_trailing; }

    QLabel *titleLabel() const { return m_title; }
    // Null when the header has no note.
    QLabel *trailingLabel() const { return m_trailingLabel; }

private:
    QLabel *m_title;
    QLabel *m_trailingLabel = nullptr;
    std::optional<QString> m_trailing;
};

} // namespace quillmere
