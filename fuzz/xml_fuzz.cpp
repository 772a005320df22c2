// Fuzz target: the XML reader and the rule loader. The bytes are decoded
// and normalised as a rule file; every search of the reader must stay inside
// the document. Then they stand as a rule file in a charset directory with a
// sound code-set file and table: the loader must not crash, and whatever
// charset it builds must bind and convert.
#include <cstdint>
#include <cstring>
#include <string>

#include "LunZAV43.h"
#include "charset/model.h"
#include "charset/rules.h"
#include "charset/xml.h"
#include "frame/frame.h"
#include "fuzz_support.h"

namespace {

// Set once at start-up and then shared by every run, so files written here persist from one input
// to the next.
std::string gDir;

// Works for ASCII only, since the high byte of each unit is fixed at zero: "A" becomes FF FE 41
// 00, the mark and one little-endian unit.
std::string utf16(const char *ascii) {
    std::string out = "\xFF\xFE";
    for (const char *c = ascii; *c; ++c) {
        out += *c;
        out += '\0';
    }
    return out;
}

constexpr const char *kNames[] = {"charset", "name", "rule", "baseset", "diffset", "eudcset", "dstable",
                                  "subseta", "subsetb", "lang", "code", "codeb", "codec", "range",
                                  "defined", "srtable", "defrange"};
constexpr const char *kAttrs[] = {"construle=", "destrule=", "bytenum=", "domain=", "basedon=", "start=", "number="};

// Needs an opened document and leaves its cursor wherever the last search began.
void searchEverything(XmlDocument *doc) {
    for (std::int32_t i = 1; i < doc->tagCount; ++i)
        fuzz::check(doc->tagIndex[i - 1] < doc->tagIndex[i], "tag index not ascending");
    for (std::int32_t i = 0; i < doc->tagCount; ++i)
        fuzz::check(doc->tagIndex[i] >= 0 && doc->tagIndex[i] < doc->unitCount, "tag index outside the text");
    char text[kNameSize];
    for (const char *name : kNames) {
        // Each pass resumes at the start of the element just found, not at its end, so elements
        // nested inside it are searched too. The check that start is greater than from is also
        // what makes this loop end.
        for (std::int32_t from = 0; from < doc->unitCount;) {
            doc->cursor = from;
            std::int32_t start = 0, end = 0;
            if (!xmlFindElement(doc, name, &start, &end)) break;
            fuzz::check(doc->cursor == from, "the cursor moved");
            fuzz::check(start > from && start <= end && end <= doc->unitCount, "element outside the text");
            xmlText(doc, start, end, text, sizeof text);
            fuzz::check(std::memchr(text, 0, sizeof text) != nullptr, "text without its end");
            for (const char *attr : kAttrs) xmlAttrValue(doc, start, end, attr, text, sizeof text);
            if (xmlEntityRef(doc, start, end, text, sizeof text)) {
                char file[kNameSize];
                xmlResolveEntity(doc, text, file, sizeof file);
            }
            std::uint32_t value = 0;
            std::int32_t next = 0;
            // A token that did not advance would repeat forever; the check on next stops that at
            // the first one.
            for (std::int32_t pos = start; xmlNextHexToken(doc, pos, end, &value, &next); pos = next)
                fuzz::check(next > pos && next <= end, "hex token outside its range");
            from = start;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    gDir = fuzz::scratchDir("xml");
    // These two files stay the same for all runs; only rule.xml is replaced. The table's two
    // pairs, 2121 and 2422, lie inside the defined range 2121-7E7E.
    fuzz::writeFile(gDir + "/cs-a.xml",
                    utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<subseta><name>jis_x0208-1990</name>"
                          "<lang domain=\"ja\"/><code bytenum=\"2\"/><defined>2121-7E7E </defined>"
                          "<srtable>&t;</srtable></subseta>\r\n"));
    fuzz::writeFile(gDir + "/a.txt", utf16("<t>\r\n2121 3000\r\n2422 3042\r\n</t>\r\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in{data, size};
    // The low two bits pick the encoding and bit 2 the byte order: 5 gives kEncodings[1], UCS-4,
    // big-endian.
    const unsigned mode = in.byte();
    static const std::int32_t kEncodings[] = {kEncodingUtf16, kEncodingUcs4, kEncodingUcs2, kEncodingUtf8};
    const std::string_view bytes = in.rest();

    XmlDocument doc;
    std::memset(&doc, 0, sizeof doc);
    if (xmlOpenBytes(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), kEncodings[mode % 4],
                     mode >> 2 & 1, &doc)) {
        searchEverything(&doc);
        xmlClose(&doc);
    }

    fuzz::writeFile(gDir + "/rule.xml", bytes);
    // Rules load once per process and the first directory set stays, so the reset has to come
    // before both calls; otherwise later inputs would meet the charsets of an earlier one.
    frameResetForTesting();
    ZAV_setCharsetPath(gDir.c_str());
    cconvLoadRule();
    const PtrList *charsets = ruleStore().charsets;
    // The list can be null when the input gave no charset.
    for (std::size_t i = 0; charsets && i < charsets->count; ++i) {
        const Charset *c = ptrListAt<Charset>(charsets, i);
        CconvContext ctx{};
        ConvertOptions opts{};
        SourceOptions src{};
        // The charset serves as both destination and source. cconvInitConvert goes first because
        // it clears the conversion state that cconvChgCharset then fills.
        if (cconvInitConvert(&ctx, &opts, c->name) != CCONV_DONE || cconvChgCharset(&ctx, &src, c->name) != CCONV_DONE)
            fuzz::fail("a loaded charset does not bind");
        // Mixes several byte forms: ISO-2022-JP escapes around 2422 and 2121, the codes in a.txt,
        // then ASCII, then U+3042 in UTF-8 and in Shift_JIS.
        const unsigned char text[] = "\x1B$B$\"!!\x1B(Babc\xE3\x81\x82\x82\xA0";
        unsigned char out[64];
        ctx.input = text;
        ctx.inputSize = sizeof text - 1;
        ctx.output = out;
        ctx.outputSize = sizeof out;
        // The cap ends a conversion that makes no progress, without reporting it as a failure.
        for (int calls = 0; calls < 64 && ctx.inputPos < ctx.inputSize; ++calls) {
            int s = cconvConvert(&ctx);
            fuzz::check(ctx.outputPos <= ctx.outputSize, "output beyond its room");
            // The output is thrown away, but status stays 22 so that the next call writes the
            // waiting code.
            if (s == CCONV_OUTPUT_FULL) ctx.outputPos = 0;
            else if (s == CCONV_INVALID_INPUT) ++ctx.inputPos;
            else if (s == CCONV_NEED_INPUT || s == CCONV_FAILURE) break;
        }
        cconvTermConvert(&ctx);
    }
    return 0;
}
