/*
 * Parses texts such as "(a=1,b=(c=x))" into tables of typed field descriptors, and converts JSON
 * into that same text form. A test lays out a table of Record, Field, Array and End entries, calls
 * Parse, and then reads the entries by index, usually through Render. Parse returns the number of
 * characters used or -1, and a failed parse can leave values behind. The JSON tests check the
 * converted text itself and then feed it to the parser to show that values survive both steps.
 */
#include "FieldText.h"
#include "RapidJsonHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using E = TXTFIELD_DESCR;

// What an entry holds, as text: "-" when no value was given.
std::string Render(const E& e)
{
    // Must come before the switch: value is a union-like store that is only meaningful for a given
    // field, and "-" keeps "not given" apart from an empty text, shown as "[]".
    if (!e.Given())
        return "-";
    char buf[64];
    switch (e.kind) {
    case TXTF_INT32: return std::to_string(e.value.i32);
    case TXTF_INT64: return std::to_string(e.value.i64);
    // 9 significant digits identify a float and 17 a double, so two different values cannot render
    // alike.
    case TXTF_FLOAT: std::snprintf(buf, sizeof buf, "%.9g", double(e.value.f)); return buf;
    case TXTF_DOUBLE: std::snprintf(buf, sizeof buf, "%.17g", e.value.d); return buf;
    case TXTF_TEXT:
    case TXTF_PLAIN: return "[" + std::string(e.value.text) + "]";
    case TXTF_BINARY: {
        std::string out;
        // Binary data may contain zero bytes, so its length comes from count and not from a
        // terminator.
        for (uint64_t i = 0; i < e.count; ++i) {
            std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", e.value.bytes[i]);
            out += buf;
        }
        return "<" + out + ">";
    }
    default: return "given";
    }
}

// result is what Parse must return, with -1 for failure. value is checked after a failure too,
// because the part read before the error stays in the entry.
struct OneFieldCase {
    const char* text;
    char kind;
    int64_t result; // -2: the whole text
    const char* value;
};

// One record with one field named CritErr.
const OneFieldCase kOneField[] = {
    {"(CritErr=\\SNo\\Sdata)", TXTF_TEXT, -2, "[ No data]"},
    {"(Other=5,CritErr=x)", TXTF_TEXT, -2, "[x]"},
    {"(CritErr=a,CritErr=b)", TXTF_TEXT, -1, "[a]"},
    {"(CritErr=)", TXTF_TEXT, -2, "-"},
    {"", TXTF_TEXT, 0, "-"},
    {"  ( CritErr = a b\t\r\n ) ", TXTF_TEXT, -2, "[ab]"},
    {"(Other=(),CritErr=y)", TXTF_TEXT, -2, "[y]"},
    {"(Other=(a,(b)),CritErr=y)", TXTF_TEXT, -2, "[y]"},
    {"()", TXTF_TEXT, -1, "-"},
    {"CritErr=x", TXTF_TEXT, -1, "-"},
    {"(CritErr x)", TXTF_TEXT, -1, "-"},
    {"(CritErr=x", TXTF_TEXT, -1, "[x]"},
    {"(CritErr=x))", TXTF_TEXT, 11, "[x]"},
    {"(CritErr=x)y", TXTF_TEXT, -1, "[x]"},
    // integers
    {"(CritErr=2147483647)", TXTF_INT32, -2, "2147483647"},
    {"(CritErr=2147483648)", TXTF_INT32, -1, "214748364"},
    {"(CritErr=-2147483648)", TXTF_INT32, -2, "-2147483648"},
    {"(CritErr=-)", TXTF_INT32, -1, "-"},
    {"(CritErr=1 2)", TXTF_INT32, -1, "1"},
    {"(CritErr=12x)", TXTF_INT32, -1, "12"},
    {"(CritErr=9223372036854775807)", TXTF_INT64, -2, "9223372036854775807"},
    {"(CritErr=-9223372036854775808)", TXTF_INT64, -2, "-9223372036854775808"},
    {"(CritErr=9223372036854775808)", TXTF_INT64, -1, "922337203685477580"},
    // decimal numbers
    {"(CritErr=1.5)", TXTF_DOUBLE, -2, "1.5"},
    {"(CritErr=-0.25)", TXTF_DOUBLE, -2, "-0.25"},
    {"(CritErr=1e5)", TXTF_DOUBLE, -2, "100000"},
    {"(CritErr=.5)", TXTF_DOUBLE, -2, "0.5"},
    {"(CritErr=+2.5E-3)", TXTF_DOUBLE, -2, "0.0025000000000000001"},
    {"(CritErr=12345678901234567)", TXTF_DOUBLE, -2, "12345678901234568"},
    {"(CritErr=123456789012345678)", TXTF_DOUBLE, -1, "12345678901234568"},
    {"(CritErr=1e999)", TXTF_DOUBLE, -2, "inf"},
    {"(CritErr=1e1000)", TXTF_DOUBLE, -1, "1e+100"},
    {"(CritErr=1E)", TXTF_DOUBLE, -1, "1"},
    {"(CritErr=1.2.3)", TXTF_DOUBLE, -1, "1.2"},
    {"(CritErr=0.1)", TXTF_FLOAT, -2, "0.100000001"},
    // binary
    {"(CritErr=0aFF R3 41 Z2 Y001)", TXTF_BINARY, -2, "<0A FF 41 41 41 00 00 00>"},
    {"(CritErr=R F00 )", TXTF_BINARY, -2, "<00 00 00 00 00 00 00 00 00 00 00 00 00 00 00>"},
    {"(CritErr=Z0)", TXTF_BINARY, -2, "<>"},
    {"(CritErr=Z1)", TXTF_BINARY, -1, "-"},
    {"(CritErr=R241)", TXTF_BINARY, -1, "-"},
    {"(CritErr=0)", TXTF_BINARY, -1, "-"},
    {"(CritErr=0g)", TXTF_BINARY, -1, "-"},
    {"(CritErr=(00))", TXTF_BINARY, -1, "-"},
    // texts
    {"(CritErr=(a,b))", TXTF_TEXT, -2, "[a,b]"},
    {"(CritErr=\\Y)", TXTF_TEXT, -2, "[]"},
    {"(CritErr= \\ Y )", TXTF_TEXT, -2, "[]"},
    {"(CritErr=a\\Y)", TXTF_TEXT, -1, "-"},
    {"(CritErr=\\Ya)", TXTF_TEXT, -1, "-"},
    {"(CritErr=\\H\\L\\R\\M\\Q\\S)", TXTF_TEXT, -2, "[\\(),= ]"},
    {"(CritErr=\\4 1\\7a)", TXTF_TEXT, -2, "[Az]"},
    {"(CritErr=\\X)", TXTF_TEXT, -1, "-"},
    {"(CritErr=\\4)", TXTF_TEXT, -1, "-"},
    {"(CritErr=\\L\\R)", TXTF_TEXT, -2, "[()]"},
    {"(CritErr=(a)b)", TXTF_TEXT, -2, "[(a)b]"},
    {"(CritErr=()", TXTF_TEXT, -1, "[]"},
    {"(CritErr=(a", TXTF_TEXT, -1, "-"},
    {"(CritErr=a\\Sb)", TXTF_PLAIN, -2, "[a\\Sb]"},
    {"(CritErr=(a,b))", TXTF_PLAIN, -2, "[(a,b)]"},
};

// Runs one table row per test, so a failing text does not hide the others.
class OneField : public ::testing::TestWithParam<OneFieldCase> { };

TEST_P(OneField, ParseGivesLengthAndValue)
{
    const OneFieldCase& c = GetParam();
    // Entry 0 is the record header, whose 3 counts itself, the field and the end entry. The field
    // under test is therefore t[1].
    CTxtFieldTable t({E::Record("T", 3), E::Field(c.kind, "CritErr"), E::End()});
    // A surplus ")" ends the parse without failing: "(CritErr=x))" gives 11, the length up to the
    // matching bracket. Any other trailing character, as in "(CritErr=x)y", gives -1.
    const int64_t expect = c.result == -2 ? int64_t(std::strlen(c.text)) : c.result;
    EXPECT_EQ(t.Parse(c.text), expect);
    // Digits are taken while the number still fits: 2147483648 as a 32-bit field fails and leaves
    // 214748364. In texts, plain blanks are dropped and \S stands for a kept one. "CritErr="
    // leaves the field not given, whereas \Y gives an empty text. Of two fields with the same
    // name, the first value stays and the parse fails.
    EXPECT_EQ(Render(t[1]), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneField, ::testing::ValuesIn(kOneField));

TEST(FieldText, ExplicitLengthStopsEarly)
{
    // The first 7 characters are exactly "(v=abc)", so the trailing text, which would make the
    // parse fail, is not reached.
    CTxtFieldTable t({E::Record("T", 3), E::Field(TXTF_TEXT, "v"), E::End()});
    EXPECT_EQ(t.Parse("(v=abc)garbage", 7), 7);
    EXPECT_EQ(Render(t[1]), "[abc]");
}

TEST(FieldText, NestedRecordsAndLookupInAnyOrder)
{
    // The header counts span nested entries: T covers all 7, and r covers itself, x, y and its own
    // end. The indices below are positions in this flat list.
    CTxtFieldTable t({E::Record("T", 7), E::Field(TXTF_INT32, "a"), E::Record("r", 4), E::Field(TXTF_TEXT, "x"),
        E::Field(TXTF_TEXT, "y"), E::End(), E::End()});
    // Fields come in a different order than in the table, and z has no entry at all. An unknown
    // name is skipped together with its bracketed value.
    const char* text = "(r=(y=2,x=1,z=(q)),a=7)";
    EXPECT_EQ(t.Parse(text), int64_t(std::strlen(text)));
    EXPECT_EQ(Render(t[1]), "7");
    EXPECT_TRUE(t[2].Given());
    EXPECT_EQ(Render(t[3]), "[1]");
    EXPECT_EQ(Render(t[4]), "[2]");
    // A nested record given twice fails.
    EXPECT_EQ(t.Parse("(r=(x=1),r=(x=2))"), -1);
}

TEST(FieldText, ScalarGroupTakesAListAndSkipsExtras)
{
    // Neighbouring entries with the same name form a group that is filled from one list, in order.
    CTxtFieldTable t(
        {E::Record("T", 5), E::Field(TXTF_INT32, "v"), E::Field(TXTF_INT32, "v"), E::Field(TXTF_INT32, "v"), E::End()});
    // The empty second item uses up its entry without setting it, so 3 lands in t[3]. The items 4
    // and 5 find no entry and are dropped without an error.
    EXPECT_EQ(t.Parse("(v=(1,,3,4,5))"), 14);
    EXPECT_EQ(Render(t[1]), "1");
    EXPECT_EQ(Render(t[2]), "-");
    EXPECT_EQ(Render(t[3]), "3");
    EXPECT_EQ(t.Parse("(v=1)"), -1); // a group needs a list
    EXPECT_EQ(t.Parse("(v=)"), 4);
}

TEST(FieldText, RepeatedRecordsFormAGroup)
{
    // Both r records must carry TXTF_REPEAT. Each has three entries, which puts the two n fields
    // at 2 and 5.
    CTxtFieldTable t({E::Record("T", 8), E::Record("r", 3, TXTF_REPEAT), E::Field(TXTF_TEXT, "n"), E::End(),
        E::Record("r", 3, TXTF_REPEAT), E::Field(TXTF_TEXT, "n"), E::End(), E::End()});
    EXPECT_EQ(t.Parse("(r=((n=a),(n=b)))"), 17);
    EXPECT_EQ(Render(t[2]), "[a]");
    EXPECT_EQ(Render(t[5]), "[b]");
}

TEST(FieldText, ArrayOfScalarsBuildsItsElementTable)
{
    CTxtFieldTable t({E::Record("T", 3), E::Array("v", TXTF_INT32), E::End()});
    EXPECT_EQ(t.Parse("(v=(1, 2, 3))"), 13);
    ASSERT_TRUE(t[1].Given());
    // Parse builds this element table and the array entry owns it. The pointer becomes invalid
    // once the table is reset.
    const E* el = t[1].value.elems;
    ASSERT_NE(el, nullptr);
    EXPECT_EQ(el[0].kind, TXTF_RECORD);
    // A header, three elements and an end entry make 5.
    EXPECT_EQ(el[0].count, 5u);
    // On the array entry, count is the allocated size and not the number of elements. It is the
    // largest multiple of 64 not above elements + 65: here 3 + 65 = 68, so 64.
    EXPECT_EQ(t[1].count, 64u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(el[i].kind, TXTF_INT32);
        EXPECT_STREQ(el[i].name, "v");
        EXPECT_EQ(Render(el[i]), std::to_string(i));
    }
    EXPECT_EQ(el[4].kind, TXTF_END);
    // An array needs a bracketed list even for a single value.
    EXPECT_EQ(t.Parse("(v=5)"), -1);
}

TEST(FieldText, ArrayOfRecordsCopiesTheTemplate)
{
    // The record that follows the array under the same name is the template for its elements.
    CTxtFieldTable t({E::Record("T", 6), E::Array("items", TXTF_RECORD), E::Record("items", 4),
        E::Field(TXTF_TEXT, "n"), E::Array("k", TXTF_INT64), E::End(), E::End()});
    const char* text = "(items=((n=a,k=(1,2)),(n=b),(k=(9))))";
    EXPECT_EQ(t.Parse(text), int64_t(std::strlen(text)));
    const E* el = t[1].value.elems;
    ASSERT_NE(el, nullptr);
    // Three copies of the four-entry template, plus a header and an end entry, make 14. Copy i
    // (from 0) starts at 1 + 4 * i, so its n is at 2, 6 and 10 and its k at 3, 7 and 11.
    EXPECT_EQ(el[0].count, 3u * 4 + 2);
    EXPECT_EQ(t[1].count, 64u);
    EXPECT_EQ(Render(el[2]), "[a]");
    ASSERT_TRUE(el[3].Given());
    EXPECT_EQ(Render(el[3].value.elems[2]), "2");
    EXPECT_EQ(Render(el[6]), "[b]");
    EXPECT_FALSE(el[7].Given());
    EXPECT_EQ(Render(el[11].value.elems[1]), "9");
    // The template itself stays empty.
    EXPECT_FALSE(t[3].Given());
}

TEST(FieldText, LargeArrayGrowsInStepsOf64)
{
    // Builds "(v=(0,1,...,99))". With the header and end entry, 100 elements need 102 entries,
    // more than one step of 64 holds.
    std::string text = "(v=(0";
    for (int i = 1; i < 100; ++i)
        text += "," + std::to_string(i);
    text += "))";
    CTxtFieldTable t({E::Record("T", 3), E::Array("v", TXTF_INT32), E::End()});
    EXPECT_EQ(t.Parse(text.c_str()), int64_t(text.size()));
    EXPECT_EQ(t[1].count, 128u); // largest multiple of 64 <= 100 + 65
    // Index 0 is the header, so element 99 sits at 100.
    EXPECT_EQ(Render(t[1].value.elems[100]), "99");
}

TEST(FieldText, ResetFreesOwnedValuesAndKeepsScalars)
{
    CTxtFieldTable t(
        {E::Record("T", 5), E::Field(TXTF_INT32, "n"), E::Field(TXTF_TEXT, "s"), E::Array("a", TXTF_TEXT), E::End()});
    ASSERT_EQ(t.Parse("(n=4,s=x,a=(p,q))"), 17);
    t.Reset();
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(t[i].flags, 0) << i;
    // Reset frees and nulls what the table allocated but clears only the flags of a scalar. Code
    // that reads a scalar must therefore test Given() first.
    EXPECT_EQ(t[1].value.i32, 4);
    EXPECT_EQ(t[2].value.text, nullptr);
    EXPECT_EQ(t[3].value.elems, nullptr);
    EXPECT_EQ(t[3].count, 0u);
    // A later parse without the scalar keeps its old value but not the given flag.
    ASSERT_EQ(t.Parse("(s=y)"), 5);
    EXPECT_FALSE(t[1].Given());
    EXPECT_EQ(t[1].value.i32, 4);
}

TEST(FieldText, FailedParseKeepsWhatItOwnsUntilReset)
{
    CTxtFieldTable t({E::Record("T", 4), E::Field(TXTF_TEXT, "a"), E::Field(TXTF_TEXT, "b"), E::End()});
    // The text ends in a lone backslash, which is an incomplete escape, so b fails after a has
    // already been stored.
    EXPECT_EQ(t.Parse("(a=xyz,b=\\Q\\"), -1);
    EXPECT_EQ(Render(t[1]), "[xyz]");
    // The owned flag has to survive the failure, since it marks the text that Reset must still
    // free.
    EXPECT_EQ(t[1].flags, TXTF_OWNED | TXTF_GIVEN);
}

// JSON answers.

TEST(JsonToTxtFields, ConvertsEachKindOfValue)
{
    // Null and the empty array both leave nothing after "=", which the parser reads as "not
    // given". Blanks become \S because the parser drops plain ones.
    EXPECT_EQ(JsonToTxtFields(R"({"a":1,"b":"x y","c":[],"d":null,"e":2.5})"), "(a=1,b=x\\Sy,c=,d=,e=2.5)");
    EXPECT_EQ(
        JsonToTxtFields(R"({"t":true,"f":false,"o":{},"l":[1,[2,3],{"k":"v"}]})"), "(t=1,f=0,o=(),l=(1,(2,3),(k=v)))");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must not pass through
    // floating point. The unsigned maximum below exceeds the signed 64-bit range and gives an
    // empty value.
    EXPECT_EQ(JsonToTxtFields(R"({"big":9007199254740993,"neg":-2147483649,"small":-7})"),
        "(big=9007199254740993,neg=-2147483649,small=-7)");
    EXPECT_EQ(JsonToTxtFields(R"({"u":18446744073709551615})"), "(u=)");
    EXPECT_EQ(JsonToTxtFields(R"("a(b),c=d\\e")"), "a\\Lb\\R\\Mc\\Qd\\He");
    EXPECT_EQ(JsonToTxtFields("{\"c\":\"\\u0001\\u001f\\u007f\\u0000z\"}"), "(c=\\01\\1F\\7F\\00z)");
    EXPECT_EQ(JsonToTxtFields(R"({"u":"\u00e9"})"), "(u=\xC3\xA9)");
}

TEST(JsonToTxtFields, InvalidJsonGivesEmptyText)
{
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "nul", "{'a':1}"})
        EXPECT_EQ(JsonToTxtFields(bad), "") << bad;
    EXPECT_EQ(JsonToTxtFields(nullptr), "");
    // 10,000 open brackets are malformed, but once they are closed below the text is well-formed
    // and still refused, so nesting depth itself is limited.
    std::string deep(10000, '[');
    EXPECT_EQ(JsonToTxtFields(deep.c_str()), "");
    deep += std::string(10000, ']');
    EXPECT_EQ(JsonToTxtFields(deep.c_str()), "");
}

TEST(JsonToTxtFields, NamesThatAreNotIdentifiersCannotForgeFields)
{
    // Copied as it stands, the second name would read as a field x followed by a field admin with
    // the value "yes". Names that are not identifiers are dropped with their values, so only the
    // real admin field remains.
    const char* json = R"({"ok":"1","x=2,admin":"yes","":"e","a b":"c","admin":"no"})";
    const std::string text = JsonToTxtFields(json);
    EXPECT_EQ(text, "(ok=1,admin=no)");
    CTxtFieldTable t({E::Record("T", 4), E::Field(TXTF_TEXT, "ok"), E::Field(TXTF_TEXT, "admin"), E::End()});
    EXPECT_EQ(t.Parse(text.c_str()), int64_t(text.size()));
    EXPECT_EQ(Render(t[2]), "[no]");
}

TEST(JsonToTxtFields, NumbersKeepTheirValueThroughTheParser)
{
    // Covers the largest double, the smallest subnormal and fractions with no exact binary form.
    const double values[] = {2.5, 0.1, 1e-10, -3.0e-300, 1.7976931348623157e308, 1e15, 123456.789012345, 0.0004,
        4.9406564584124654e-324, 1.0 / 3.0, -2.0};
    for (double v : values) {
        char json[64];
        std::snprintf(json, sizeof json, "{\"g\":%.17g}", v);
        const std::string text = JsonToTxtFields(json);
        CTxtFieldTable t({E::Record("T", 3), E::Field(TXTF_DOUBLE, "g"), E::End()});
        // The parser takes at most 17 digits and a three-digit exponent, so the converter has to
        // stay within both limits.
        ASSERT_EQ(t.Parse(text.c_str()), int64_t(text.size())) << text;
        // Compared for exact equality: 17 significant digits are enough to restore the same
        // double.
        EXPECT_EQ(t[1].value.d, v) << text;
    }
}

TEST(JsonToTxtFields, StringsComeBackExactlyThroughTextFields)
{
    // Contains each character with a meaning in the field format, plus a tab and a non-ASCII
    // letter. The value of n is only blanks and would vanish if they were not escaped.
    const char* json = R"({"s":"a (b), c=d \\ e\t\u00fc","n":"  "})";
    const std::string text = JsonToTxtFields(json);
    CTxtFieldTable t({E::Record("T", 4), E::Field(TXTF_TEXT, "s"), E::Field(TXTF_TEXT, "n"), E::End()});
    ASSERT_EQ(t.Parse(text.c_str()), int64_t(text.size()));
    EXPECT_STREQ(t[1].value.text, "a (b), c=d \\ e\t\xC3\xBC");
    EXPECT_STREQ(t[2].value.text, "  ");
}

TEST(JsonToTxtFields, EmptyObjectFailsAsRecordAndIsSkippedUnderUnknownName)
{
    CTxtFieldTable t({E::Record("T", 3), E::Field(TXTF_TEXT, "v"), E::End()});
    const std::string empty = JsonToTxtFields("{}");
    EXPECT_EQ(empty, "()");
    // "()" is refused as a record, while the empty text below is accepted with length 0. Under an
    // unknown name the same "()" is simply skipped.
    EXPECT_EQ(t.Parse(empty.c_str()), -1);
    const std::string nested = JsonToTxtFields(R"({"w":{},"v":"x"})");
    EXPECT_EQ(t.Parse(nested.c_str()), int64_t(nested.size()));
    EXPECT_EQ(Render(t[1]), "[x]");
    EXPECT_EQ(t.Parse(""), 0);
}

} // namespace
