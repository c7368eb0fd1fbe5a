/*
 * Keeps a process-wide table from numeric ids to English and French texts and picks the text for
 * the current language. The core strings go in when the table is first used, and other tables are
 * added later through registration. A lookup settles the language first, from an explicit setting
 * or else from the environment, then searches the map under a shared lock. Registration takes the
 * same lock exclusively, so lookups and additions may run on different threads. An object holding
 * either a text or an id resolves through the same lookup.
 */
#include "StringTable.h"

#include "TextOrId.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

// The core's own strings: the generic error text and the multimedia error texts.
const StrTableEntry kCoreStrings[] = {
    {IDS_UNKNOWN_ERROR, "Unknown error.", "Erreur inconnue."},
    {64545, "Undefined external error.",
        "Erreur externe non d\xC3\xA9"
        "finie."},
    {64546, "Specified device identifier is out of range for your system.",
        "L'identificateur de p\xC3\xA9riph\xC3\xA9rique indiqu\xC3\xA9 est hors de la plage de votre syst\xC3\xA8me."},
    {64547, "The driver is not enabled.", "Le pilote n'est pas activ\xC3\xA9."},
    {64548, "Specified resource is already allocated.",
        "La ressource indiqu\xC3\xA9"
        "e est d\xC3\xA9j\xC3\xA0 allou\xC3\xA9"
        "e."},
    {64549, "Specified device handle is invalid.",
        "Le handle de p\xC3\xA9riph\xC3\xA9rique indiqu\xC3\xA9 n'est pas valide."},
    {64550, "No device driver is present.", "Aucun pilote de p\xC3\xA9riph\xC3\xA9rique n'est pr\xC3\xA9sent."},
    {64551, "Unable to allocate or lock memory.", "Impossible d'allouer ou de verrouiller la m\xC3\xA9moire."},
    {64552, "The requested operation is not supported for the specified driver.",
        "L'op\xC3\xA9ration demand\xC3\xA9"
        "e n'est pas prise en charge par le pilote indiqu\xC3\xA9."},
    {64553, "Specified error number is out of range.",
        "Le num\xC3\xA9ro d'erreur indiqu\xC3\xA9 est hors de la plage."},
    {64554, "At least one flag is invalid.", "Au moins un indicateur n'est pas valide."},
    {64555, "One or more parameters are invalid.", "Un ou plusieurs param\xC3\xA8tres ne sont pas valides."},
    {64576, "This waveform-audio format is unsupported by your audio driver.",
        "Ce format audio n'est pas pris en charge par votre pilote audio."},
    {64577, "The data block pointed is still in the queue.",
        "Le bloc de donn\xC3\xA9"
        "es indiqu\xC3\xA9 est encore dans la file d'attente."},
    {64578, "The data block pointed hasn't been prepared.",
        "Le bloc de donn\xC3\xA9"
        "es indiqu\xC3\xA9 n'a pas \xC3\xA9t\xC3\xA9 pr\xC3\xA9par\xC3\xA9."},
    {64579, "The device is synchronous but function was called without using the synchronous flag.",
        "Le p\xC3\xA9riph\xC3\xA9rique est synchrone mais la fonction a \xC3\xA9t\xC3\xA9 appel\xC3\xA9"
        "e sans l'indicateur synchrone."},
    {64592, "The header pointed has not been prepared.",
        "L'en-t\xC3\xAAte indiqu\xC3\xA9 n'a pas \xC3\xA9t\xC3\xA9 pr\xC3\xA9par\xC3\xA9."},
    {64593, "The buffer pointed is still in the queue.",
        "La m\xC3\xA9moire tampon indiqu\xC3\xA9"
        "e est encore dans la file d'attente."},
    {64595, "The hardware is busy with other data.",
        "Le mat\xC3\xA9riel est occup\xC3\xA9 par d'autres donn\xC3\xA9"
        "es."},
    {64596, "No MIDI port was found.", "Aucun port MIDI n'a \xC3\xA9t\xC3\xA9 trouv\xC3\xA9."},
    {64598, "The application sent a message without a status byte to a stream handle.",
        "L'application a envoy\xC3\xA9 un message sans octet d'\xC3\xA9tat \xC3\xA0 un handle de flux."},
    {64709, "The specified joystick device identifier is invalid.",
        "L'identificateur de manette indiqu\xC3\xA9 n'est pas valide."},
    {64710, "Cannot capture joystick input because a required service is unavailable.",
        "Impossible de capturer la manette : un service n\xC3\xA9"
        "cessaire n'est pas disponible."},
    {64711, "The specified joystick is not connected to the system.",
        "La manette indiqu\xC3\xA9"
        "e n'est pas connect\xC3\xA9"
        "e au syst\xC3\xA8me."},
    {64720, "The requested operation cannot be performed.",
        "L'op\xC3\xA9ration demand\xC3\xA9"
        "e ne peut pas \xC3\xAAtre effectu\xC3\xA9"
        "e."},
    {64721, "The stream is currently in use and cannot be reused.",
        "Le flux est en cours d'utilisation et ne peut pas \xC3\xAAtre r\xC3\xA9utilis\xC3\xA9."},
    {64722, "The stream is currently not prepared.", "Le flux n'est pas pr\xC3\xA9par\xC3\xA9."},
    {64723, "The user chose the Cancel button to close the dialog box.",
        "L'utilisateur a ferm\xC3\xA9 la bo\xC3\xAEte de dialogue avec le bouton Annuler."},
    {64736, "The audio line reference is invalid.",
        "La r\xC3\xA9"
        "f\xC3\xA9rence de ligne audio n'est pas valide."},
    {64737, "The control reference is invalid.",
        "La r\xC3\xA9"
        "f\xC3\xA9rence de contr\xC3\xB4le n'est pas valide."},
    {64738, "The value reference is invalid.",
        "La r\xC3\xA9"
        "f\xC3\xA9rence de valeur n'est pas valide."},
};

// Holds pointers to the callers' entries, not copies, so a registered array must stay alive and in
// place as long as lookups can happen. Nothing is ever erased from the map.
struct Registry {
    std::shared_mutex lock;
    // The first entry registered for an id stays; later ones with that id never replace it.
    std::map<unsigned, const StrTableEntry*> byId;
    std::vector<unsigned> conflicts; // ids registered again with another English text

    Registry()
    {
        // Runs before any other table can register, so a core id always keeps its core text.
        for (const auto& e : kCoreStrings)
            byId.emplace(e.id, &e);
    }
};

Registry& Reg()
{
    // Built on the first call, which C++ makes thread-safe. Static initializers in other source
    // files can therefore register tables without depending on initialization order.
    static Registry r;
    return r;
}

bool StartsWithFr(const char* v)
{
    // Only the first two bytes count and case matters: "fr_CA.UTF-8" matches, "FR" does not.
    return v && (std::strncmp(v, "fr", 2) == 0);
}

int LanguageFromEnvironment()
{
    // The first of these that is set decides, as for message catalogues.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        // An empty variable counts as unset and the search goes on. A set one ends it even when it
        // is not French: LC_ALL=C with LANG=fr_FR gives 0, English.
        if (v && *v)
            return StartsWithFr(v) ? 1 : 0;
    }
    return 0;
}

// Otherwise 0 for English or 1 for French. Atomic because it is read and written without the
// registry lock.
std::atomic<int> g_lang {-1}; // -1: not decided yet

} // namespace

// Adds a table to the registry; a null table adds nothing and still counts as success.
bool RegisterStringTable(const StrTableEntry* entries, size_t count)
{
    if (!entries)
        return true;
    Registry& r = Reg();
    std::unique_lock lk(r.lock);
    for (size_t i = 0; i < count; ++i) {
        // emplace leaves an existing entry alone and returns its position, so the comparison below
        // is between the kept text and the new one.
        const auto [at, added] = r.byId.emplace(entries[i].id, &entries[i]);
        // Registering the same table twice is harmless, since equal English texts are no conflict.
        // If "A" is registered and then "B" under one id, "A" stays and the id is noted, once for
        // each such attempt. A difference in the French text alone is not noted.
        if (!added && std::strcmp(at->second->en, entries[i].en) != 0)
            r.conflicts.push_back(entries[i].id);
    }
    return true;
}

// Returns a copy, so the caller can walk it after the lock is released.
std::vector<unsigned> StrTableConflicts()
{
    Registry& r = Reg();
    std::shared_lock lk(r.lock);
    return r.conflicts;
}

// Entries come out in ascending id order, as the map keeps them, with only the kept entry for an
// id registered more than once.
std::vector<StrTableEntry> StrTableEntries()
{
    Registry& r = Reg();
    std::shared_lock lk(r.lock);
    std::vector<StrTableEntry> out;
    out.reserve(r.byId.size());
    for (const auto& [id, e] : r.byId)
        out.push_back(*e);
    return out;
}

void SetStrLanguage(StrLanguage lang)
{
    // Once this is stored the value is no longer negative, so later lookups do not consult the
    // environment.
    g_lang = lang == StrLanguage::French ? 1 : 0;
}

StrLanguage GetStrLanguage()
{
    int l = g_lang.load();
    // The environment is read only while no language is decided; the answer is then kept, so
    // changing LANG later has no effect.
    if (l < 0) {
        l = LanguageFromEnvironment();
        g_lang = l;
    }
    return l == 1 ? StrLanguage::French : StrLanguage::English;
}

// Returns null for an unknown id. The pointer stays usable after the lock is released because it
// leads to the registered entry's own text, not to storage in the map.
const char* FindStr(unsigned id)
{
    const bool fr = GetStrLanguage() == StrLanguage::French;
    Registry& r = Reg();
    std::shared_lock lk(r.lock);
    const auto it = r.byId.find(id);
    if (it == r.byId.end())
        return nullptr;
    const StrTableEntry* e = it->second;
    // A null French text falls back to the English one; an empty French text is returned as it is.
    return fr && e->fr ? e->fr : e->en;
}

std::string CTextOrId::Resolve() const
{
    // A literal text is returned as it stands, even when empty, without touching the table.
    if (m_isText)
        return m_text;
    // Only ids 1 to 65535 are looked up. Testing the range before the cast keeps a negative id
    // from turning into a large unsigned one.
    if (m_id <= 0 || m_id >= 65536)
        return {};
    const char* s = FindStr(static_cast<unsigned>(m_id));
    return s ? std::string(s) : std::string();
}
