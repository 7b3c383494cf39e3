/*
 * Assembles vs_1_1 text into the 32-bit token stream of a Direct3D vertex shader. assemble cuts
 * the source into lines, drops comments and lowers letters, then wraps each line in a line_reader
 * that the parsing functions consume from left to right. The version line must come first,
 * declarations must precede instructions, and an end token closes the stream. One line that does
 * not parse abandons the whole shader, and D3DXAssembleShader either reports that as an error code
 * or copies the finished tokens into a buffer.
 */
#include "platform/d3dx_shader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3dx_buffer.h"

namespace {

// Token layout of shader model 1 (the vs.1.1 form: no instruction length,
// relative addressing only by bit 13 with a0.x implied).
constexpr uint32_t version_vs_1_1 = 0xFFFE0101u;
constexpr uint32_t end_token = 0x0000FFFFu;
// Marks a token as an operand rather than an opcode.
constexpr uint32_t parameter_bit = 0x80000000u;
constexpr uint32_t relative_bit = 1u << 13;
constexpr uint32_t negate_modifier = 1u << 24;
// Two bits per component from the low end, x = 0 to w = 3: xyzw is 0 | 1 << 2 | 2 << 4 | 3 << 6 =
// 0xE4.
constexpr uint32_t identity_swizzle = 0xE4u;

// These values go into the token stream unchanged, so they must match the bytecode format.
enum opcode : uint32_t { op_mov = 1, op_add = 2, op_mad = 4, op_mul = 5, op_dp3 = 8, op_dp4 = 9, op_dcl = 31 };

enum register_type : uint32_t {
    reg_temp = 0,
    reg_input = 1,
    reg_const = 2,
    reg_address = 3,
    reg_rasterizer_out = 4,
    reg_texcoord_out = 6,
};

// The type is split: its low three bits go to bits 28 to 30, the next two to bits 11 and 12. The
// types listed above are below 8, so the second part is 0 for them. Input register 2 gives
// 0x90000002.
uint32_t register_bits(register_type type, uint32_t number)
{
    return parameter_bit | (uint32_t(type) & 7u) << 28 | (uint32_t(type) >> 3 & 3u) << 11 | number;
}

struct mnemonic {
    const char* name;
    uint32_t code;
    // At most 3, because parse_instruction holds the destination and the sources in an array of
    // four.
    int sources;
    // Set for sub, which is encoded as an add with its second source negated.
    bool negate_second;
};

const mnemonic mnemonics[] = {
    {"mov", op_mov, 1, false}, {"add", op_add, 2, false}, {"sub", op_add, 2, true}, {"mul", op_mul, 2, false},
    {"mad", op_mad, 3, false}, {"dp3", op_dp3, 2, false}, {"dp4", op_dp4, 2, false},
};

// Declaration usages by their assembly names, in D3DDECLUSAGE order.
const char* const usages[] = {"position", "blendweight", "blendindices", "normal",      "psize",
                              "texcoord", "tangent",     "binormal",     "tessfactor",  "positiont",
                              "color",    "fog",         "depth",        "sample"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Expects lowered letters. The dot belongs to a word so that r0.xyz and vs.1.1 arrive in one
// piece; a comma, minus or bracket ends it.
bool is_word(char c) { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '.'; }

// One line, comments cut and letters lowered, read left to right.
class line_reader {
public:
    explicit line_reader(std::vector<char> text) : text_(std::move(text)) {}

    void skip_space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
    }
    bool done()
    {
        skip_space();
        return at_ == text_.size();
    }
    // Without a match only leading blanks are consumed, so the caller can go on to try something
    // else.
    bool take(char c)
    {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // A run of letters, digits, '_' and '.'; empty when none is there.
    std::string word()
    {
        skip_space();
        return word_here();
    }
    std::string word_here()
    {
        const size_t start = at_;
        while (at_ < text_.size() && is_word(text_[at_]))
            ++at_;
        return std::string(text_.data() + start, at_ - start);
    }
    // A decimal number up to `limit`; false for none or a larger one.
    bool number(uint32_t limit, uint32_t* out)
    {
        skip_space();
        return number_here(limit, out);
    }
    // The same, or a single character, with no space before it.
    bool number_here(uint32_t limit, uint32_t* out) { return read_number(text_.data(), text_.size(), &at_, limit, out); }
    bool take_here(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // *at moves past the digits and *out is written only on success. Testing the limit after each
    // digit also keeps the value from wrapping, as the limits passed here are 255 at most. With
    // limit 11, "12" fails at its second digit.
    static bool read_number(const char* text, size_t size, size_t* at, uint32_t limit, uint32_t* out)
    {
        if (*at >= size || !is_digit(text[*at]))
            return false;
        uint32_t value = 0;
        while (*at < size && is_digit(text[*at])) {
            value = value * 10 + uint32_t(text[*at] - '0');
            if (value > limit)
                return false;
            ++*at;
        }
        *out = value;
        return true;
    }

private:
    std::vector<char> text_;
    size_t at_ = 0;
};

// "name" followed by a number up to limit and nothing else.
bool numbered(const std::string& word, const char* name, uint32_t limit, uint32_t* out)
{
    const size_t length = std::strlen(name);
    if (word.size() <= length || word.compare(0, length, name) != 0)
        return false;
    size_t at = length;
    // The test on at refuses trailing characters: r1x fails although 1 was read.
    return line_reader::read_number(word.data(), word.size(), &at, limit, out) && at == word.size();
}

int component(char c)
{
    switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
    }
}

// A write mask after the '.': components in order, each at most once.
bool parse_mask(const std::string& text, uint32_t* mask)
{
    if (text.empty() || text.size() > 4)
        return false;
    int last = -1;
    uint32_t bits = 0;
    for (char c : text) {
        const int index = component(c);
        // component gives -1 for an unknown letter, which is never above last, so this single test
        // refuses unknown letters, repeats and wrong order. "xz" sets bits 0 and 2, mask 5; "zx"
        // fails.
        if (index <= last)
            return false;
        bits |= 1u << index;
        last = index;
    }
    *mask = bits;
    return true;
}

// A swizzle after the '.': one component replicated, or all four.
bool parse_swizzle(const std::string& text, uint32_t* swizzle)
{
    if (text.size() != 1 && text.size() != 4)
        return false;
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) {
        // A single letter fills all four slots: "y" gives 0x55, while "wzyx" gives 0x1B.
        const int index = component(text[text.size() == 1 ? 0 : i]);
        if (index < 0)
            return false;
        bits |= uint32_t(index) << (2 * i);
    }
    *swizzle = bits;
    return true;
}

// Splits "r0.xyz" into the register and its suffix; false for more than one dot.
bool split_suffix(const std::string& word, std::string* name, std::string* suffix, bool* has_suffix)
{
    // Without a dot, substr takes the whole word as the name. A trailing dot gives an empty suffix
    // with has_suffix set, which the mask and swizzle parsers refuse.
    const size_t dot = word.find('.');
    *has_suffix = dot != std::string::npos;
    *name = word.substr(0, dot);
    *suffix = *has_suffix ? word.substr(dot + 1) : std::string();
    return suffix->find('.') == std::string::npos;
}

// Accepts r0 to r11, ot0 to ot7, opos and, where address_allowed is set, a0 with an explicit .x. A
// missing mask means all four components. r1.xy yields 0x80030001.
bool parse_destination(line_reader& line, bool address_allowed, uint32_t* token)
{
    std::string name, suffix;
    bool has_suffix = false;
    if (!split_suffix(line.word(), &name, &suffix, &has_suffix))
        return false;
    uint32_t mask = 0xF;
    if (has_suffix && !parse_mask(suffix, &mask))
        return false;
    uint32_t number = 0;
    if (numbered(name, "r", 11, &number))
        *token = register_bits(reg_temp, number);
    else if (numbered(name, "ot", 7, &number))
        *token = register_bits(reg_texcoord_out, number);
    else if (name == "opos")
        *token = register_bits(reg_rasterizer_out, 0);
    else if (name == "a0" && address_allowed && has_suffix && mask == 1)
        *token = register_bits(reg_address, 0);
    else
        return false;
    *token |= mask << 16;
    return true;
}

// Reads an optional minus, a register and an optional swizzle: -c5.x yields 0xA1000005.
bool parse_source(line_reader& line, uint32_t* token)
{
    const bool negated = line.take('-');
    std::string name, suffix;
    bool has_suffix = false;
    uint32_t number = 0;
    uint32_t bits = 0;
    // Constants are read piece by piece, because the bracket in c[a0.x + 4] would end a word. That
    // operand yields 0xA0E42004, with bit 13 set and the offset as register number.
    if (line.take('c')) {
        // Only the constant file can be addressed through a0.x.
        if (line.take_here('[')) {
            if (line.word() != "a0.x")
                return false;
            // The offset is optional and stays 0 when there is no plus sign.
            if (line.take('+') && !line.number(255, &number))
                return false;
            if (!line.take(']'))
                return false;
            bits = register_bits(reg_const, number) | relative_bit;
        } else {
            // No blank may stand between the c and its number.
            if (!line.number_here(255, &number))
                return false;
            bits = register_bits(reg_const, number);
        }
        // The dot is put back so that split_suffix can do the work; the name in front of it must
        // then come out empty.
        const std::string rest = line.take_here('.') ? "." + line.word_here() : std::string();
        if (!split_suffix(rest, &name, &suffix, &has_suffix) || !name.empty())
            return false;
    } else {
        if (!split_suffix(line.word(), &name, &suffix, &has_suffix))
            return false;
        if (numbered(name, "r", 11, &number))
            bits = register_bits(reg_temp, number);
        else if (numbered(name, "v", 15, &number))
            bits = register_bits(reg_input, number);
        else
            return false;
    }
    uint32_t swizzle = identity_swizzle;
    if (has_suffix && !parse_swizzle(suffix, &swizzle))
        return false;
    *token = bits | swizzle << 16 | (negated ? negate_modifier : 0);
    return true;
}

// "dcl_<usage>[index] v#": the instruction, its usage token and the input.
bool parse_declaration(const std::string& word, line_reader& line, std::vector<uint32_t>* tokens,
                       uint16_t* declared)
{
    // The caller has already matched the four characters of "dcl_".
    const std::string usage_text = word.substr(4);
    // The position in the array is the usage number written to the token.
    for (uint32_t usage = 0; usage < sizeof(usages) / sizeof(usages[0]); ++usage) {
        const size_t length = std::strlen(usages[usage]);
        if (usage_text.compare(0, length, usages[usage]) != 0)
            continue;
        uint32_t index = 0;
        size_t at = length;
        if (at < usage_text.size() &&
            (!line_reader::read_number(usage_text.data(), usage_text.size(), &at, 15, &index) ||
             at != usage_text.size()))
            continue;  // "position" is also the start of "positiont"
        uint32_t input = 0;
        // *declared holds one bit for each of v0 to v15, so a second declaration of the same input
        // is refused.
        if (!numbered(line.word(), "v", 15, &input) || !line.done() || (*declared >> input & 1u))
            return false;
        *declared = uint16_t(*declared | 1u << input);
        // dcl_texcoord3 v2 becomes 31, 0x80030005, 0x900F0002: usage 5 with index 3, then input 2
        // with all four components.
        tokens->push_back(op_dcl);
        tokens->push_back(parameter_bit | usage | index << 16);
        tokens->push_back(register_bits(reg_input, input) | 0xFu << 16);
        return true;
    }
    return false;
}

bool parse_instruction(const std::string& word, line_reader& line, std::vector<uint32_t>* tokens)
{
    for (const mnemonic& m : mnemonics) {
        if (word != m.name)
            continue;
        uint32_t operands[4] = {};
        // Only mov may write the address register.
        if (!parse_destination(line, m.code == op_mov, &operands[0]))
            return false;
        for (int i = 1; i <= m.sources; ++i)
            if (!line.take(',') || !parse_source(line, &operands[i]))
                return false;
        if (!line.done())
            return false;
        // operands[2] is the second source, after the destination and the first. The bit is
        // flipped rather than set, so sub r0, r1, -r2 becomes add r0, r1, r2.
        if (m.negate_second)
            operands[2] ^= negate_modifier;
        // Tokens are added only after the whole line has parsed. mov opos, r0 becomes 1,
        // 0xC00F0000, 0x80E40000.
        tokens->push_back(m.code);
        tokens->insert(tokens->end(), operands, operands + m.sources + 1);
        return true;
    }
    return false;
}

bool assemble(const char* text, size_t length, std::vector<uint32_t>* tokens)
{
    bool have_version = false;
    bool have_instruction = false;
    uint16_t declared = 0;
    size_t at = 0;
    while (at < length) {
        std::vector<char> line_text;
        bool comment = false;
        for (; at < length && text[at] != '\n'; ++at) {
            const char c = text[at];
            if (c == ';' || (c == '/' && at + 1 < length && text[at + 1] == '/'))
                comment = true;
            // Comment text is skipped before the control-byte test below, so such bytes are
            // accepted inside comments.
            if (comment || c == '\r')
                continue;
            // A stray byte (a NUL among them) is never part of the syntax.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return false;
            line_text.push_back(lower(c));
        }
        // Steps over the newline. A last line without one leaves at beyond length, which ends the
        // loop.
        ++at;
        line_reader line(std::move(line_text));
        if (line.done())
            continue;
        const std::string word = line.word();
        // Blank and comment lines may come before the version, but no other line may. A second
        // version line falls through to parse_instruction and fails there as an unknown mnemonic.
        if (!have_version) {
            if ((word != "vs_1_1" && word != "vs.1.1") || !line.done())
                return false;
            have_version = true;
            tokens->push_back(version_vs_1_1);
            continue;
        }
        if (word.compare(0, 4, "dcl_") == 0) {
            if (have_instruction || !parse_declaration(word, line, tokens, &declared))
                return false;
            continue;
        }
        if (!parse_instruction(word, line, tokens))
            return false;
        have_instruction = true;
    }
    // Reached when the source is empty or holds nothing but blanks and comments.
    if (!have_version)
        return false;
    tokens->push_back(end_token);
    return true;
}

}  // namespace

HRESULT D3DXAssembleShader(const char* text, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** error_messages)
{
    // Cleared ahead of the checks so that the caller is not left with a stale pointer. No message
    // text is produced; failures show only in the return value.
    if (error_messages)
        *error_messages = nullptr;
    if (!shader)
        return D3DERR_INVALIDCALL;
    // Macros, includes and flags are not implemented, so a call that uses them is refused instead
    // of having them ignored.
    if (!text || defines || include || flags != 0)
        return D3DXERR_INVALIDDATA;
    std::vector<uint32_t> tokens;
    // The strings and vectors used while parsing can throw, and this turns running out of memory
    // into a return code.
    try {
        if (!assemble(text, length, &tokens))
            return D3DXERR_INVALIDDATA;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ID3DXBuffer* buffer = nullptr;
    // Four bytes per token. *shader is assigned only after the copy, so a failed call leaves it as
    // the caller had it.
    const HRESULT result = D3DXCreateBuffer(uint32_t(tokens.size() * sizeof(uint32_t)), &buffer);
    if (FAILED(result))
        return result;
    std::memcpy(buffer->GetBufferPointer(), tokens.data(), tokens.size() * sizeof(uint32_t));
    *shader = buffer;
    return D3D_OK;
}
