#pragma once

#include "components/Banner.h"
#include "vocabulary/VocabularyDocument.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace quillmere {

class OutlinedButton;
class SettingsSwitch;
class VocabularyEditorView;
class VocabularyEntryListView;
class VocabularyManager;

// What drives the editor sheet: a fresh id for every request, and the row's entry.
struct VocabularyEditorRequest {
    QUuid id;
    VocabularyEntry entry;
};

// The "Vocabulary" page of the settings window: the learning switch, the add-words bar
// and the list of published entries with their edit and remove buttons. Every change
// goes through the vocabulary manager the settings window hands it, which outlives the
// page; outcomes show in two banners once the manager has finished the edit.
class VocabularyPageView : public QWidget
{
    Q_OBJECT

public:
    // `manager` is not owned and must outlive the page.
    explicit VocabularyPageView(VocabularyManager *manager, QWidget *parent = nullptr);
    ~VocabularyPageView() override;

    VocabularyManager *manager() const { return m_manager; }

    void addPendingWords();
    void setAutomaticLearning(bool enabled);
    void beginEditing(const VocabularyEntry &entry);
    void saveEditedEntry(const VocabularyEntry &entry, const QString &preferred, const QString &heardAs);
    void removeVocabularyEntry(const VocabularyEntry &entry);

    QString pendingWords() const;
    const std::optional<QString> &bannerMessage() const { return m_bannerMessage; }
    const std::optional<VocabularyEditorRequest> &editorRequest() const { return m_editorRequest; }

    // Parts, for tests and renders.
    QWidget *successBanner() const { return m_successBanner; }
    QWidget *errorBanner() const { return m_errorBanner; }
    QWidget *waitingBanner() const { return m_waitingBanner; }
    SettingsSwitch *learningSwitch() const { return m_learningSwitch; }
    QLineEdit *addField() const { return m_addField; }
    OutlinedButton *addButton() const { return m_addButton; }
    QWidget *emptyState() const { return m_emptyState; }
    QWidget *entryCard() const { return m_entryCard; }
    VocabularyEntryListView *entryList() const { return m_entryList; }
    VocabularyEditorView *editor() const;

private:
    QWidget *makeLearningRow();
    QWidget *makeAddBar();
    void showMessages();
    // Shows the banners and brings the one the action set into view.
    void showOutcome(bool failed);
    void removeEntry(const VocabularyEntry &entry, bool byClick);
    void updateAddBar();
    void showEntries();
    void showLearning();
    void setEditorRequest(std::optional<VocabularyEditorRequest> request);

    VocabularyManager *m_manager;
    std::optional<VocabularyEditorRequest> m_editorRequest;
    std::optional<QString> m_bannerMessage;
    std::optional<QString> m_errorMessage;

    Banner *m_successBanner;
    Banner *m_errorBanner;
    Banner *m_waitingBanner;
    SettingsSwitch *m_learningSwitch;
    QLineEdit *m_addField;
    OutlinedButton *m_addButton;
    QWidget *m_emptyState;
    QWidget *m_entryCard;
    VocabularyEntryListView *m_entryList;
    QPointer<VocabularyEditorView> m_editor;
    bool m_listHadFocus = false;
};

} // namespace quillmere
