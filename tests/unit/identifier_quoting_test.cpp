/*
 * Checks how names are turned into quoted SQL identifiers that text inside the name cannot end
 * early. A table of names runs through NeedsQuoting, QuoteName and QuoteQualifiedName with the
 * MariaDB quotes; further tests cover a null name, differing opening and closing quotes, and a
 * connection without quotes. The quotes are passed to each call, so the same functions serve every
 * quoting style.
 */
#include "driver/identifier_quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// QuoteName takes the whole name as one identifier, so shop.orders keeps its dot inside one pair
// of quotes, while QuoteQualifiedName splits it into two. Where needsQuoting is 0, both leave the
// name as it is.
struct QuoteCase {
    const char16_t* name;
    int32_t needsQuoting;
    const char16_t* quoted;     // QuoteName
    const char16_t* qualified;  // QuoteQualifiedName
};

// Names that already are complete quoted identifiers (or chains of them) stay; everything else,
// whatever it begins with, becomes identifiers that cannot be left early.
const QuoteCase kQuoteCases[] = {
    {u"orders", 1, u"`orders`", u"`orders`"},
    {u"shop.orders", 1, u"`shop.orders`", u"`shop`.`orders`"},
    {u"`shop`.orders", 0, u"`shop`.orders", u"`shop`.orders"},
    {u"`shop`.`orders`", 0, u"`shop`.`orders`", u"`shop`.`orders`"},
    {u"`a``b`", 0, u"`a``b`", u"`a``b`"},
    {u"`a.b`.c", 0, u"`a.b`.c", u"`a.b`.c"},
    {u"we`ird", 1, u"`we``ird`", u"`we``ird`"},
    {u"shop.we`ird", 1, u"`shop.we``ird`", u"`shop`.`we``ird`"},
    {u"shop.`or`ders", 1, u"`shop.``or``ders`", u"`shop`.```or``ders`"},
    {u"shop.`orders`", 1, u"`shop.``orders```", u"`shop`.`orders`"},
    {u"`t`; DROP TABLE x; --", 1, u"```t``; DROP TABLE x; --`", u"```t``; DROP TABLE x; --`"},
    {u"`t` x", 1, u"```t`` x`", u"```t`` x`"},
    {u"`unclosed", 1, u"```unclosed`", u"```unclosed`"},
    {u"`a`.", 1, u"```a``.`", u"```a``.`"},
    {u"`a`..b", 1, u"```a``..b`", u"```a``..b`"},
    {u"`", 1, u"````", u"````"},
    {u"", 1, u"``", u"``"},
    {u"caf\u00e9", 1, u"`caf\u00e9`", u"`caf\u00e9`"},
};

TEST(IdentifierQuotingTest, MariaDBQuotesTable) {
    const SIdentifierQuotes quotes = MariaDBQuotes();
    for (const QuoteCase& c : kQuoteCases) {
        // Narrows the name unit by unit for the failure message only, so a character outside ASCII
        // may look different there.
        SCOPED_TRACE(std::string(c.name, c.name + std::u16string(c.name).size()));
        EXPECT_EQ(NeedsQuoting(quotes, c.name), c.needsQuoting);
        CTString quoted;
        ASSERT_EQ(QuoteName(quotes, c.name, quoted), 1);
        EXPECT_EQ(std::u16string(quoted.GetString()), c.quoted);
        CTString qualified;
        ASSERT_EQ(QuoteQualifiedName(quotes, c.name, qualified), 1);
        EXPECT_EQ(std::u16string(qualified.GetString()), c.qualified);
    }
}

TEST(IdentifierQuotingTest, NullNameIsQuotedAsEmpty) {
    CTString out;
    ASSERT_EQ(QuoteName(MariaDBQuotes(), nullptr, out), 1);
    EXPECT_EQ(std::u16string(out.GetString()), u"``");
}

TEST(IdentifierQuotingTest, DistinctAndMissingQuotes) {
    // Each quote is given with its length. Only the closing one is doubled inside a name, so a]b
    // becomes [a]]b].
    const SIdentifierQuotes brackets{u"[", 1, u"]", 1};
    CTString out;
    ASSERT_EQ(QuoteQualifiedName(brackets, u"dbo.a]b", out), 1);
    EXPECT_EQ(std::u16string(out.GetString()), u"[dbo].[a]]b]");
    EXPECT_EQ(NeedsQuoting(brackets, u"[dbo].[t]"), 0);
    // The text after the closing bracket means this is no complete identifier, so it needs quoting
    // despite its beginning.
    EXPECT_EQ(NeedsQuoting(brackets, u"[dbo]; x"), 1);

    // A connection without quotes writes names as they are.
    const SIdentifierQuotes none{u"", 0, u"", 0};
    // With quote lengths of 0 there is nothing to write around a name, so even a blank in it does
    // not ask for quoting.
    EXPECT_EQ(NeedsQuoting(none, u"a b"), 0);
    ASSERT_EQ(QuoteQualifiedName(none, u"shop.orders", out), 1);
    EXPECT_EQ(std::u16string(out.GetString()), u"shop.orders");
}

}  // namespace
