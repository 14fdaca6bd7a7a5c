#include "platform/AllocatorArenas.h"
#include "runtime_files/JsonByteReader.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/TextConventions.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyEntryKeys.h"

#include <algorithm>
#include <array>
#include <span>

namespace quillmere {

using vocabulary_detail::EntryKey;
using vocabulary_detail::entryKey;

namespace {

constexpr qsizetype kEntriesBackedAhead = 2048;

// The sources, states and scopes the writers use.
std::span<const QString *const> commonWords()
{
    static const QString words[] = {
        QStringLiteral("manual"), QStringLiteral("observed"),  QStringLiteral("explicit"),
        QStringLiteral("global"), QStringLiteral("app"),       QStringLiteral("active"),
        QStringLiteral("hint"),   QStringLiteral("candidate"), QStringLiteral("active_legacy"),
        QStringLiteral("paused"),
    };
    static const auto pointers = [] {
        std::array<const QString *, std::size(words)> list{};
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = &words[i];
        return list;
    }();
    return pointers;
}

// Reads the document straight from its bytes (see JsonByteReader.h); nothing where that is
// not sure to give what the tree gives, and the caller then reads the bytes the slow way.
class DirectReader
{
public:
    explicit DirectReader(const QByteArray &bytes)
        : m_r(bytes)
    {
    }

    std::optional<VocabularyDocument> document()
    {
        VocabularyDocument d;
        unsigned seen = 0;
        const bool ok = m_r.members([&](QByteArrayView key) {
            const auto once = [&](unsigned bit) {
                if (seen & bit)
                    return false;
                seen |= bit;
                return true;
            };
            if (key == "entries")
                return once(1) && entries(d.entries);
            if (key == "schema_version")
                return once(2) && m_r.read(d.schemaVersion);
            if (key == "automatic_learning_enabled")
                return once(4) && m_r.read(d.automaticLearningEnabled);
            if (key == "dismissed_corrections")
                return once(8) && m_r.read(d.dismissedCorrections);
            if (key == "diagnostics")
                return once(16) && m_r.read(d.diagnostics);
            return m_r.skip();
        });
        if (!ok || !m_r.atEnd())
            return std::nullopt;
        return d;
    }

private:
    json::ByteReader m_r;

    bool entries(QList<VocabularyEntry> &out)
    {
        if (!m_r.at('['))
            return m_r.skip();
        static const VocabularyEntry blank = defaultVocabularyEntry(QString());
        QList<VocabularyEntry> list;
        qsizetype backedUpTo = 0;
        const bool ok = m_r.elements([&] {
            if (!m_r.at('{'))
                return m_r.skip();
            const char *start = m_r.position();
            // Read in place: a moved entry is hundreds of bytes written twice.
            VocabularyEntry &e = list.emplaceBack(blank);
            bool hasId = false;
            if (!entry(e, hasId))
                return false;
            if (!hasId)
                e.id = text::newUuidString();
            e.useCount = std::max<qint64>(e.useCount, 0);
            // Room for the rest, guessed from the first entry's length: growing a list of
            // thousands of entries step by step costs more than reading them.
            if (list.size() == 1)
                list.reserve(1 + m_r.remaining() / std::max<qsizetype>(m_r.position() - start, 64) + 16);
            // That room made resident in bulk a stretch ahead of the entries read into it:
            // the guess may be well over what the file holds.
            if (list.size() >= backedUpTo) {
                backedUpTo = std::min(list.capacity(), list.size() + kEntriesBackedAhead);
                platform::backInBulk(list.data() + list.size(),
                                     size_t(backedUpTo - list.size()) * sizeof(VocabularyEntry));
            }
            return true;
        });
        if (ok)
            out = std::move(list);
        return ok;
    }
    bool entry(VocabularyEntry &e, bool &hasId)
    {
        // An entry's times often repeat one read before them (an entry never changed was
        // updated when it was made); the writer puts them in this order.
        const QString *const sinceCreated[] = {&e.createdAt};
        const QString *const sinceSeen[] = {&e.createdAt, &e.lastSeenAt};
        const QString *const sinceUsed[] = {&e.createdAt, &e.lastSeenAt, &e.lastUsedAt};
        quint32 seen = 0;
        qsizetype guess = 0;
        return m_r.members([&](QByteArrayView name) {
            const EntryKey key = entryKey(name, guess);
            if (key != EntryKey::other) {
                const quint32 bit = 1u << unsigned(key);
                if (seen & bit)
                    return false;
                seen |= bit;
            }
            switch (key) {
            case EntryKey::id:
                return m_r.read(e.id, &hasId);
            case EntryKey::originalWord:
                return m_r.read(e.originalWord);
            case EntryKey::replacementWord:
                return m_r.read(e.replacementWord);
            case EntryKey::source:
                return m_r.read(e.source, commonWords());
            case EntryKey::appName:
                return m_r.read(e.appName);
            case EntryKey::createdAt:
                return m_r.read(e.createdAt);
            case EntryKey::updatedAt:
                return m_r.read(e.updatedAt, sinceUsed);
            case EntryKey::occurrences:
                return m_r.read(e.occurrences);
            case EntryKey::useCount:
                return m_r.read(e.useCount);
            case EntryKey::evidenceIds:
                return m_r.read(e.evidenceIds);
            case EntryKey::casingEvidenceIds:
                return m_r.read(e.casingEvidenceIds);
            case EntryKey::state:
                return m_r.read(e.state, commonWords());
            case EntryKey::positiveEvidence:
                return m_r.read(e.positiveEvidence);
            case EntryKey::negativeEvidence:
                return m_r.read(e.negativeEvidence);
            case EntryKey::lastSeenAt:
                return m_r.read(e.lastSeenAt, sinceCreated);
            case EntryKey::lastUsedAt:
                return m_r.read(e.lastUsedAt, sinceSeen);
            case EntryKey::scope:
                return m_r.read(e.scope, commonWords());
            case EntryKey::appEvidence:
                return m_r.read(e.appEvidence);
            case EntryKey::contextTerms:
                return m_r.read(e.contextTerms);
            case EntryKey::other:
                return m_r.skip();
            }
            return false;
        });
    }
};

} // namespace

std::optional<VocabularyDocument> decodeVocabularyDocument(const QByteArray &bytes)
{
    if (auto document = DirectReader(bytes).document())
        return document;
    return decodeVocabularyDocumentThroughTree(bytes);
}

std::optional<VocabularyDocument> decodeVocabularyDocumentThroughTree(const QByteArray &bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return decodeVocabularyDocument(QJsonValue(*object));
}

} // namespace quillmere
