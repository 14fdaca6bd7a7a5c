#pragma once

namespace quillmere {

class VocabularyEntryListView;

// What assistive technology reads of the vocabulary list, whose rows are painted: a list
// with one item per row, named by its word, described by its badge and detail line, with
// the row's two buttons as the actions "Edit vocabulary" and "Remove vocabulary".
namespace vocabularyaccessibility {

// Makes the list's interface come from here; once per process.
void install();
// The list shows other rows: the items made for the old ones are dropped.
void rowsChanged(VocabularyEntryListView *list);
// The focused list's current row changed: it is announced as the focus.
void currentRowChanged(VocabularyEntryListView *list);

} // namespace vocabularyaccessibility
} // namespace quillmere
