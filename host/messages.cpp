/*
 * Turns a message number into text, asking an installed provider first and falling back on a
 * constant table searched by bisection. Two paths share AskProvider: nLoadMessageText fills a
 * caller's fixed buffer and cuts what does not fit, while bLoadModuleMessage fills a string and
 * asks a second time when its first buffer was too small. The second path takes its fallback from
 * the descriptor's lookup function, so a module can bring its own table, and
 * bLoadModuleMessageFormatted then fills the inserts of the template it found. The table is
 * read-only; the provider pointer is global and is read anew at each request.
 */
#include "host/messages.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "host/host_services.h"
#include "host/module_error.h"

namespace {

// Sorted by number; the lookup relies on it (checked at compile time below). Texts are templates:
// their inserts take the arguments that the raising sites pass, in that order.
constexpr CMessageRecord kMessages[] = {
    {3221, 3, u"The statement sent to %1 is larger than the server accepts (server error %2): the server's packet limit is %3 bytes and the statement holds %4 characters, beginning with <%5>."},
    {3355, 3, u"Client library: expected at least version %1, loaded version <%2>."},
    {25003, 3, u"The connection could not be opened.%n%1"},
    {25004, 3, u"The connection is not open.%n%1"},
    {25008, 3, u"The database %1 could not be created.%n%2"},
    {25016, 3, u"The operation is not valid in the current state.%n%1"},
    {25017, 3, u"The key %1 is not valid."},
    {25193, 3, u"Not enough memory."},
    {25199, 3, u"The SQL command could not be run.%n%1"},
    {25292, 3, u"Conversion impossible: the values of type %1 and %2 are not compatible."},
    {25293, 3, u"Conversion error: the value does not fit in type %1."},
    {25294, 3, u"Conversion error: not enough memory while converting a value of type %1."},
    {25295, 3, u"Conversion error: the value of type %1 cannot be converted to type %2."},
    {25296, 3, u"Conversion error: the value of type %1 is not valid."},
    {25297, 3, u"Conversion error: the value of type %1 cannot be converted to type %2 (the format is not valid)."},
    {25298, 3, u"Conversion error: the conversion from type %1 to type %2 failed."},
    {25311, 0, u"State: reported by another module"},
    {25524, 3, u"The value %1 is not valid for %2."},
    {25574, 3, u"The item %1 cannot be used here."},
    {25575, 3, u"The connection could not be opened: the client library did not answer."},
    {25602, 3, u"The operation on %1 is not allowed."},
    {25607, 3, u"The query of %1 could not be prepared.%n%2"},
    {25609, 3, u"The query of %1 could not be run.%n%2"},
    {25613, 3, u"The operation is not supported by %1."},
    {25615, 3, u"The parameter %1 has no value."},
    {25616, 3, u"The parameter %1 has a type that cannot be used: %2."},
    {25621, 3, u"The result of %1 cannot be read."},
    {25624, 3, u"Internal error.%n%1"},
    {25625, 3, u"The data source %1 is not valid."},
    {25626, 3, u"The key of %1 cannot be used for this order."},
    {25628, 3, u"The result of %1 is not available."},
    {25667, 3, u"The result mode cannot be changed now."},
    {25681, 3, u"The position in %1 is not valid."},
    {25770, 0, u"Position: %1%2, character %3"},
    {25833, 3, u"The filter of %1 is not valid.%n%2"},
    {25854, 3, u"The table %1 cannot be locked."},
    {25860, 2, u"Warning: %1"},
    {25861, 3, u"The table %1 could not be listed."},
    {25862, 3, u"The columns of %1 could not be listed."},
    {25863, 3, u"The indexes of %1 could not be listed."},
    {25864, 3, u"The schemas could not be listed."},
    {25865, 3, u"The foreign keys of %1 could not be listed."},
    {25866, 3, u"The description of %1 could not be read."},
    {25867, 3, u"The item %2 of %1 cannot be read."},
    {25868, 3, u"The item %1 of %2 cannot be written."},
    {25871, 3, u"The version %1 of the client library does not support SSL connections."},
    {25872, 3, u"The version %1 of the client library does not support this connection."},
    {25873, 3, u"The next value of %1 could not be read."},
    {25877, 3, u"The database named in the connection could not be selected."},
    {25878, 3, u"The statement cannot be run: %1"},
    {25880, 3, u"The index of %1 could not be created."},
    {25881, 3, u"The position of %1 cannot be restored."},
    {28001, 3, u"The file %1 could not be flushed to disk."},
    {28002, 3, u"The file %1 could not be opened or created."},
    {28003, 3, u"The file %1 could not be read."},
    {28004, 3, u"The end of the file %1 could not be set."},
    {28005, 3, u"The position in the file %1 could not be set."},
    {28008, 3, u"The file %1 could not be written."},
    {28123, 3, u"The file %1 could not be deleted."},
    {28139, 3, u"The file %1 could not be opened: it does not exist or cannot be reached."},
    {28140, 3, u"The file %1 could not be created."},
    {28145, 3, u"The file %1 could not be locked (offset %2, length %3)."},
    {28146, 3, u"The file %1 could not be unlocked (offset %2, length %3)."},
    {28417, 3, u"The file %1 has no data source."},
    {28432, 3, u"The column %1 does not exist."},
    {28437, 3, u"The operation %1 is not available."},
    {28536, 3, u"The transaction %1 does not exist."},
    {28537, 3, u"The transaction %1 cannot end while the transaction %2 is open."},
    {28538, 3, u"The data source %1 cannot be written."},
    {28540, 3, u"The record was changed or deleted by another user."},
    {28541, 3, u"The file or table %1 cannot be opened.%n%2"},
    {28542, 3, u"The connection %1 does not exist."},
    {28543, 3, u"The module %1 does not fit this version of %2."},
    {28544, 3, u"The record of %1 could not be added."},
    {28546, 3, u"The operation could not be completed."},
    {28563, 3, u"The record number of %1 is not valid."},
    {28565, 3, u"The item %2 of %1 does not exist."},
    {28566, 3, u"The item %1 cannot be compared."},
    {28575, 3, u"The value cannot be written as an SQL literal."},
    {28576, 2, u"The operation was done with a warning.%n%1"},
    {28583, 3, u"The column number %1 is out of range (the result has %2 columns)."},
    {28584, 3, u"The table %1 has no key %2."},
    {28585, 3, u"Error of the database %1 (code %2)."},
    {28586, 3, u"Unexpected error in the client library %1."},
    {28587, 3, u"The records of %1 could not be updated."},
    {28588, 3, u"Data source: %1, database: %2, user: %3."},
    {28589, 3, u"The table %1 has no item %2."},
    {28590, 3, u"The client library of %1 (%2) could not be loaded into this %3-bit process."},
    {28591, 3, u"The table could not be changed."},
    {28624, 3, u"The table %1 does not exist or cannot be reached."},
    {28636, 3, u"The table %1 has no column."},
    {28839, 3, u"The description of the table %1 is not complete."},
    {28842, 0, u"Module: %1, version %2"},
    {28844, 0, u"Position of the error:"},
    {28845, 0, u"Position: %1%2, line %3, character %4"},
    {28846, 0, u"Object: %1 (%2!d!)"},
    {28847, 0, u"State: no error"},
    {28848, 0, u"State: warning"},
    {28849, 0, u"State: error"},
    {28850, 0, u"State: %1!d!"},
    {28851, 0, u"Error code: %1!d!"},
    {28852, 0, u"Secondary code: %1!d!"},
    {28853, 0, u"System error code: %1!d!"},
    {28855, 0, u"System message:"},
    {28857, 0, u"Message:"},
    {28859, 0, u"Debug information:"},
    {28861, 0, u"Information:"},
    {28863, 0, u"Help identifier: %1!d!"},
    {28865, 0, u"Error %1!d!"},
    {28876, 3, u"The item %1 cannot be used in a query."},
    {28884, 3, u"The SQL text could not be rewritten.%n%1"},
    {28885, 3, u"The query cannot be rewritten: %1"},
    {28910, 3, u"The key %1 cannot be used for this reading."},
    {28994, 3, u"The function %1 of the client library is not available."},
};

// Compares each row with the one before it, so the loop starts at 1, and refuses equal numbers as
// well as descending ones. Of two rows with the same number std::lower_bound would find the first,
// and the second could not be reached. Because this is evaluated in the static_assert below, a row
// put in the wrong place, say 25005 after 25008, stops the build instead of making lookups fail at
// run time.
constexpr bool IsSortedStrictly()
{
    for (size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].number >= kMessages[i].number)
            return false;
    return true;
}
static_assert(IsSortedStrictly(), "the message table must be sorted by number, without repeats");

// The first provider call uses this many characters; a longer answer is asked again with room for it.
constexpr uint32_t kProviderFirstBuffer = 256;

// Asks the provider for `number` into `buffer`; answers the characters that stand in the buffer
// (0 when there is no provider or it does not know the number), clamped to size - 1.
uint32_t AskProvider(uint32_t number, char16_t* buffer, uint32_t size, int32_t* claimed)
{
    // The global is read once, so the pointer tested for null is also the one called. *claimed is
    // zeroed before any return, so callers may read it even when nobody was asked.
    HostMessageProvider provider = gpfnMessageProvider;
    *claimed = 0;
    // A size of 0 has to be turned away here: size - 1 below would wrap to 4294967295 and the
    // terminator could land outside the buffer.
    if (provider == nullptr || buffer == nullptr || size == 0)
        return 0;
    // The raw answer is handed back unclamped through *claimed, since that is how
    // bLoadModuleMessage learns how much room the text needs. Zero and negative answers count as
    // no text and leave before the cast to unsigned, which would turn -1 into a huge length.
    int32_t answer = provider(number, buffer, size);
    *claimed = answer;
    if (answer <= 0)
        return 0;
    // One place is kept for the terminator, which is written here whether or not the provider
    // wrote one. With a size of 256, an answer of 200 gives 200 characters and an answer of 300
    // gives 255.
    uint32_t length = std::min(static_cast<uint32_t>(answer), size - 1);
    buffer[length] = u'\0';
    return length;
}

}  // namespace

// The pointer answered leads into the static table, so it stays valid while the module is loaded
// and must not be freed. gModuleErrorDesc holds this function as its lookup, so its signature has
// to match pfnLookup.
const CMessageRecord* LookupResourceMessage(uint32_t number)
{
    if (number > 0xFFFF)
        return nullptr;
    // The search answers the first row whose number is not below the one sought, which for a gap
    // is the next row: 25005 lands on 25008, hence the equality test. The end test must come
    // first, because a number above the last row, such as 28995, gives the end iterator, which
    // cannot be dereferenced.
    auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), number,
                               [](const CMessageRecord& r, uint32_t n) { return r.number < n; });
    if (it == std::end(kMessages) || it->number != number)
        return nullptr;
    return it;
}

uint32_t nLoadMessageText(uint32_t number, char16_t* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    int32_t claimed = 0;
    // The claimed length is not used on this path: a provider text longer than the buffer is cut,
    // not asked for again, and the caller cannot tell from the result that something is lacking.
    uint32_t fromProvider = AskProvider(number, buffer, size, &claimed);
    if (fromProvider > 0)
        return fromProvider;
    // A provider that answered 0 may still have written into the buffer. Emptying it here makes an
    // unknown number leave an empty string instead of remnants.
    buffer[0] = u'\0';
    const CMessageRecord* record = LookupResourceMessage(number);
    if (record == nullptr)
        return 0;
    std::u16string_view text(record->text);
    // The minimum is taken in size_t, before narrowing to 32 bits. For message 25193, "Not enough
    // memory." has 18 characters; a size of 10 keeps the 9 characters "Not enoug" and puts the
    // terminator, which copy_n does not write, in the tenth place.
    uint32_t length = static_cast<uint32_t>(std::min<size_t>(text.size(), size - 1));
    std::copy_n(text.data(), length, buffer);
    buffer[length] = u'\0';
    return length;
}

int nGetMessageKind(uint32_t number)
{
    const CMessageRecord* record = LookupResourceMessage(number);
    // -1 keeps an unknown number apart from kind 0, which is a valid kind (28847 has it). A number
    // known to the provider but absent from the table gives -1 too, although nLoadMessageText
    // finds a text for it.
    return record ? record->kind : -1;
}

bool bLoadModuleMessage(const CModuleDescriptor* descriptor, uint32_t number, std::u16string& out)
{
    // Emptied before anything else, so each failing return below leaves no old text behind.
    out.clear();
    // AskProvider copes with a missing provider as well; this test saves allocating the buffer
    // when there is nobody to ask.
    if (gpfnMessageProvider != nullptr) {
        std::vector<char16_t> buffer(kProviderFirstBuffer);
        int32_t claimed = 0;
        uint32_t length = AskProvider(number, buffer.data(), kProviderFirstBuffer, &claimed);
        // A claim of 255 fits the 256 places with its terminator; a claim of 256 does not and is
        // asked again with 257. The sign is tested first, because a negative claim cast to
        // unsigned would pass the size test.
        if (claimed > 0 && static_cast<uint32_t>(claimed) >= kProviderFirstBuffer &&
            static_cast<uint32_t>(claimed) < UINT32_MAX) {
            buffer.assign(static_cast<size_t>(claimed) + 1, u'\0');
            // There is no third round. If the provider now claims more than before, the text is
            // cut to the new buffer; if it answers 0 or less, the text of the first round is
            // already overwritten and the descriptor's table is tried.
            length = AskProvider(number, buffer.data(), static_cast<uint32_t>(buffer.size()), &claimed);
        }
        if (length > 0) {
            out.assign(buffer.data(), length);
            return true;
        }
    }
    // The provider was given the number alone, so the descriptor matters from here on. For
    // gModuleErrorDesc the function called is LookupResourceMessage, which makes the table above
    // the fallback.
    if (descriptor == nullptr || descriptor->pfnLookup == nullptr)
        return false;
    const CMessageRecord* record = descriptor->pfnLookup(number);
    if (record == nullptr)
        return false;
    out.assign(record->text);
    return true;
}

size_t nFormatMessageText(const char16_t* templ, std::u16string& out, const InsertArgs& args)
{
    return FormatInserts(templ, args, out);
}

bool bLoadModuleMessageFormatted(const CModuleDescriptor* descriptor, uint32_t number, std::u16string& out,
                                 const InsertArgs& args)
{
    std::u16string templ;
    // The template is loaded into a string of its own, so a failed load empties that string and
    // not the caller's; out has to be cleared separately.
    if (!bLoadModuleMessage(descriptor, number, templ)) {
        out.clear();
        return false;
    }
    return nFormatMessageText(templ.c_str(), out, args) > 0;
}
