#pragma once

#include "vocabulary/VocabularyDocument.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace quillmere {

class OutlinedButton;
class PrimaryButton;

// The sheet in which the user changes one entry's preferred word and heard-as text. It
// validates and asks to save both texts, trimmed (saveRequested); it calls no manager and
// closes only on Cancel (or when its owner closes it).
class VocabularyEditorView : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 430;

    explicit VocabularyEditorView(const VocabularyEntry &entry, QWidget *parent = nullptr);

    const VocabularyEntry &entry() const { return m_entry; }
    bool canSave() const;
    void saveIfValid();

    QLineEdit *preferredField() const { return m_preferred; }
    QLineEdit *heardField() const { return m_heard; }
    QLabel *validationLabel() const { return m_validation; }
    OutlinedButton *cancelButton() const { return m_cancel; }
    PrimaryButton *saveButton() const { return m_save; }

signals:
    void saveRequested(const QString &preferred, const QString &heardAs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateSaveButton();

    VocabularyEntry m_entry;
    QLineEdit *m_preferred;
    QLineEdit *m_heard;
    QLabel *m_validation;
    OutlinedButton *m_cancel;
    PrimaryButton *m_save;
};

} // namespace quillmere
