// The UCS-2LE, UTF-16 and UTF-32 codecs through their descriptors: a table
// of reader cases (surrogates, byte-order marks, input cut anywhere) read a
// character at a time on a new handle, a table of writer cases written into
// every output room, the translations' repertoires, and the byte-order
// mark once per handle in both roles.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2LE_ops.h"
#include "encodings/UTF-16BE_ops.h"
#include "encodings/UTF-16LE_ops.h"
#include "encodings/UTF-16_ops.h"
#include "encodings/UTF-32BE_ops.h"
#include "encodings/UTF-32LE_ops.h"
#include "encodings/UTF-32_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_internal.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "tests/support/conversion.h"

namespace {

using big5p_test::from_hex;
using big5p_test::to_hex;

// A handle's state with the codec's per-handle record in both roles.
struct codec_state {
  const encoding_desc &desc;
  generic_iconv_state st{};
  explicit codec_state(const encoding_desc &d) : desc(d) {
    if (desc.init_udata != nullptr) {
      EXPECT_EQ(desc.init_udata(&st.from_enc_udata), 1);
      EXPECT_EQ(desc.init_udata(&st.to_enc_udata), 1);
    }
  }
  ~codec_state() {
    std::free(st.from_enc_udata);
    std::free(st.to_enc_udata);
  }
  void reset() {
    if (desc.init_udata != nullptr) {
      desc.init_udata(&st.from_enc_udata);
      desc.init_udata(&st.to_enc_udata);
    }
  }
};

// What reading an input a character at a time gives, as text: "U+XXXX/n"
// for a character of n bytes, "MARK/n" for a byte-order mark (bytes that
// stand for nothing), "ILSEQ/n" for an illegal sequence of n bytes (stepped
// over), "INVAL" where the input ends inside a character.
std::string read_all(codec_state &s, const std::string &input) {
  std::string got;
  size_t at = 0;
  while (at < input.size()) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(input.data()) + at;
    uint32_t inc = 0xDEADBEEF;
    s.st._errno = 0;
    const int n = s.desc.read_char(&s.st, bytes, input.size() - at, &inc);
    if (!got.empty()) got += ' ';
    if (s.st._errno == EINVAL) {
      EXPECT_EQ(n, 0);
      got += "INVAL";
      break;
    }
    char text[32];
    if (s.st._errno == 0 && inc == GENERIC_ICONV_NOT_A_CHARACTER) {
      std::snprintf(text, sizeof text, "MARK/%d", n);
    } else if (s.st._errno == EILSEQ) {
      std::snprintf(text, sizeof text, "ILSEQ/%d", n);
    } else {
      EXPECT_EQ(s.st._errno, 0);
      uint32_t ucs4[4];
      uint64_t len = 0;
      EXPECT_GT(s.desc.inc_to_ucs4(ucs4, &len, inc), 0);
      EXPECT_EQ(ucs4[0], inc);
      std::snprintf(text, sizeof text, "U+%04X/%d", inc, n);
    }
    got += text;
    EXPECT_GT(n, 0);
    at += static_cast<size_t>(n);
  }
  return got;
}

struct reader_case {
  const encoding_desc *desc;
  const char *name;
  const char *input;
  const char *reads;
};

const reader_case READER_CASES[] = {
    // UCS-2LE: two bytes, low first; no surrogates, no FFFE/FFFF.
    {&ucs2le_desc, "UCS-2LE", "41 00 88 84 FD FF", "U+0041/2 U+8488/2 U+FFFD/2"},
    {&ucs2le_desc, "UCS-2LE", "00 D8 00 DC FE FF FF FF", "ILSEQ/2 ILSEQ/2 ILSEQ/2 ILSEQ/2"},
    {&ucs2le_desc, "UCS-2LE", "FF FE 41 00 FE FF", "U+FEFF/2 U+0041/2 ILSEQ/2"},
    {&ucs2le_desc, "UCS-2LE", "41 00 42", "U+0041/2 INVAL"},
    // UTF-16BE/LE: surrogate pairs, lone and reversed surrogates, cuts.
    {&utf16be_desc, "UTF-16BE", "00 41 D8 3D DE 00 DB FF DF FF", "U+0041/2 U+1F600/4 U+10FFFF/4"},
    {&utf16le_desc, "UTF-16LE", "41 00 3D D8 00 DE FF DB FF DF", "U+0041/2 U+1F600/4 U+10FFFF/4"},
    {&utf16be_desc, "UTF-16BE", "DC 00 00 41", "ILSEQ/2 U+0041/2"},
    {&utf16be_desc, "UTF-16BE", "D8 00 00 41", "ILSEQ/2 U+0041/2"},
    {&utf16be_desc, "UTF-16BE", "DC 00 D8 00 DC 00", "ILSEQ/2 U+10000/4"},
    {&utf16be_desc, "UTF-16BE", "D8 00 D8 00 DC 00", "ILSEQ/2 U+10000/4"},
    {&utf16be_desc, "UTF-16BE", "D8 00", "INVAL"},
    {&utf16be_desc, "UTF-16BE", "D8 00 DC", "INVAL"},
    {&utf16be_desc, "UTF-16BE", "00", "INVAL"},
    {&utf16le_desc, "UTF-16LE", "00 D8", "INVAL"},
    // No mark in the fixed forms: U+FEFF and U+FFFE are characters.
    {&utf16be_desc, "UTF-16BE", "FE FF FF FE", "U+FEFF/2 U+FFFE/2"},
    {&utf16le_desc, "UTF-16LE", "FF FE", "U+FEFF/2"},
    // UTF-16: a mark at the start is read with the character after it.
    {&utf16_desc, "UTF-16", "FE FF 00 41 00 42", "MARK/2 U+0041/2 U+0042/2"},
    {&utf16_desc, "UTF-16", "FF FE 41 00 42 00", "MARK/2 U+0041/2 U+0042/2"},
    {&utf16_desc, "UTF-16", "FF FE 3D D8 00 DE", "MARK/2 U+1F600/4"},
    {&utf16_desc, "UTF-16", "00 41 00 42", "U+0041/2 U+0042/2"},
    {&utf16_desc, "UTF-16", "FE FF FE FF", "MARK/2 U+FEFF/2"},
    {&utf16_desc, "UTF-16", "FF FE FF FE 41 00", "MARK/2 U+FEFF/2 U+0041/2"},
    {&utf16_desc, "UTF-16", "00 41 FF FE", "U+0041/2 U+FFFE/2"},
    {&utf16_desc, "UTF-16", "FF FE", "MARK/2"},
    {&utf16_desc, "UTF-16", "FF FE 41", "MARK/2 INVAL"},
    {&utf16_desc, "UTF-16", "FF FE 00 DC 41 00", "MARK/2 ILSEQ/2 U+0041/2"},
    {&utf16_desc, "UTF-16", "FF", "INVAL"},
    // UTF-32: four bytes; above U+10FFFF and surrogates are illegal.
    {&utf32be_desc, "UTF-32BE", "00 00 00 41 00 10 FF FF", "U+0041/4 U+10FFFF/4"},
    {&utf32le_desc, "UTF-32LE", "41 00 00 00 FF FF 10 00", "U+0041/4 U+10FFFF/4"},
    {&utf32be_desc, "UTF-32BE", "00 11 00 00 00 00 D8 00 00 00 DF FF FF FF FF FF",
     "ILSEQ/4 ILSEQ/4 ILSEQ/4 ILSEQ/4"},
    {&utf32be_desc, "UTF-32BE", "00 00 00 41 00 00 00", "U+0041/4 INVAL"},
    {&utf32le_desc, "UTF-32LE", "41", "INVAL"},
    {&utf32be_desc, "UTF-32BE", "00 00 FE FF", "U+FEFF/4"},
    {&utf32_desc, "UTF-32", "00 00 FE FF 00 00 00 41 00 00 00 42", "MARK/4 U+0041/4 U+0042/4"},
    {&utf32_desc, "UTF-32", "FF FE 00 00 41 00 00 00 42 00 00 00", "MARK/4 U+0041/4 U+0042/4"},
    {&utf32_desc, "UTF-32", "00 00 00 41 FF FE 00 00", "U+0041/4 ILSEQ/4"},
    {&utf32_desc, "UTF-32", "FF FE 00 00", "MARK/4"},
    {&utf32_desc, "UTF-32", "FF FE 00 00 00 00 11 00 41 00 00 00", "MARK/4 ILSEQ/4 U+0041/4"},
    {&utf32_desc, "UTF-32", "FF FE 00", "INVAL"},
};

TEST(UnicodeFormsReader, ReadsTheTable) {
  for (const reader_case &c : READER_CASES) {
    codec_state s(*c.desc);
    EXPECT_EQ(read_all(s, from_hex(c.input)), c.reads) << c.name << " [" << c.input << "]";
  }
}

// The order a mark gave holds for the rest of the handle's input, a reset
// included: the mark is the handle's, once.
TEST(UnicodeFormsReader, OrderHoldsAcrossReset) {
  for (const encoding_desc *desc : {&utf16_desc, &utf32_desc}) {
    const bool wide = desc == &utf32_desc;
    codec_state s(*desc);
    const std::string le = wide ? from_hex("FF FE 00 00 41 00 00 00") : from_hex("FF FE 41 00");
    const std::string then = wide ? from_hex("42 00 00 00") : from_hex("42 00");
    const std::string m = wide ? "4" : "2";
    EXPECT_EQ(read_all(s, le), "MARK/" + m + " U+0041/" + m);
    EXPECT_EQ(read_all(s, then), "U+0042/" + m);
    s.reset();
    EXPECT_EQ(read_all(s, then), "U+0042/" + m);
    EXPECT_EQ(read_all(s, le), "U+FEFF/" + m + " U+0041/" + m);
  }
}

// What writing code points gives on a new handle with ample room, and that
// with any smaller room the character that does not fit is E2BIG with
// nothing written and nothing of the handle changed.
struct writer_case {
  const encoding_desc *desc;
  const char *name;
  std::vector<uint32_t> code_points;
  const char *bytes;
};

const writer_case WRITER_CASES[] = {
    {&ucs2le_desc, "UCS-2LE", {0x41, 0x8488, 0xFFFD, 0}, "41 00 88 84 FD FF 00 00"},
    {&utf16be_desc,
     "UTF-16BE",
     {0x41, 0xFEFF, 0x1F600, 0x10FFFF},
     "00 41 FE FF D8 3D DE 00 DB FF DF FF"},
    {&utf16le_desc, "UTF-16LE", {0x41, 0x10000}, "41 00 00 D8 00 DC"},
    {&utf16_desc, "UTF-16", {0x41, 0x1F600}, "FE FF 00 41 D8 3D DE 00"},
    {&utf16_desc, "UTF-16", {0x10000}, "FE FF D8 00 DC 00"},
    {&utf32be_desc, "UTF-32BE", {0x41, 0x10FFFF}, "00 00 00 41 00 10 FF FF"},
    {&utf32le_desc, "UTF-32LE", {0x41, 0x10FFFF}, "41 00 00 00 FF FF 10 00"},
    {&utf32_desc, "UTF-32", {0x41, 0x8488}, "00 00 FE FF 00 00 00 41 00 00 84 88"},
};

// Writes the code points from the first-th into room bytes, a character at
// a time, until one does not fit; returns the bytes written, sets *error to
// the last error and *first to the character that did not fit.
std::string write_all(codec_state &s, const std::vector<uint32_t> &code_points, size_t room,
                      int *error, size_t *first = nullptr) {
  std::string out(room + 8, '\xAA');
  size_t at = 0;
  *error = 0;
  size_t i = first != nullptr ? *first : 0;
  for (; i < code_points.size(); ++i) {
    uint32_t inc = 0;
    EXPECT_EQ(s.desc.ucs4_to_inc(&inc, &code_points[i], sizeof(uint32_t)), 4);
    s.st._errno = 0;
    const int n = s.desc.output_char(&s.st, inc, reinterpret_cast<unsigned char *>(out.data()) + at,
                                     room - at);
    if (n <= 0) {
      EXPECT_EQ(n, 0);
      *error = s.st._errno;
      break;
    }
    at += static_cast<size_t>(n);
  }
  if (first != nullptr) *first = i;
  for (size_t b = at; b < out.size(); ++b) EXPECT_EQ(out[b], '\xAA') << "byte " << b << " written";
  return out.substr(0, at);
}

TEST(UnicodeFormsWriter, WritesTheTableIntoEveryRoom) {
  for (const writer_case &c : WRITER_CASES) {
    const std::string full = from_hex(c.bytes);
    for (size_t room = 0; room <= full.size(); ++room) {
      codec_state s(*c.desc);
      int error = 0;
      size_t next = 0;
      const std::string got = write_all(s, c.code_points, room, &error, &next);
      EXPECT_EQ(error, room == full.size() ? 0 : E2BIG) << c.name << " room " << room;
      EXPECT_EQ(got, full.substr(0, got.size())) << c.name << " room " << room;
      // What did not fit comes out whole given room, the mark included.
      const std::string rest = write_all(s, c.code_points, 64, &error, &next);
      EXPECT_EQ(error, 0);
      EXPECT_EQ(to_hex(got + rest), to_hex(full)) << c.name << " room " << room;
    }
  }
}

TEST(UnicodeFormsWriter, MarkIsWrittenOncePerHandle) {
  for (const encoding_desc *desc : {&utf16_desc, &utf32_desc}) {
    codec_state s(*desc);
    int error = 0;
    const std::string first = write_all(s, {0x41, 0x42}, 64, &error);
    s.reset();
    const std::string after_reset = write_all(s, {0x41}, 64, &error);
    codec_state other(*desc);
    const std::string new_handle = write_all(other, {0x41}, 64, &error);
    if (desc == &utf16_desc) {
      EXPECT_EQ(to_hex(first), "FE FF 00 41 00 42");
      EXPECT_EQ(to_hex(after_reset), "00 41");
      EXPECT_EQ(to_hex(new_handle), "FE FF 00 41");
    } else {
      EXPECT_EQ(to_hex(first), "00 00 FE FF 00 00 00 41 00 00 00 42");
      EXPECT_EQ(to_hex(after_reset), "00 00 00 41");
      EXPECT_EQ(to_hex(new_handle), "00 00 FE FF 00 00 00 41");
    }
  }
}

// A character whose stand-in does not all fit is rolled back with the mark
// written before it, which the next call writes again: the loop saves and
// restores the writer's record around each character.
TEST(UnicodeFormsWriter, MarkOfARolledBackCharacterIsWrittenAgain) {
  using pair = generic_iconv_pair<big5p_codec::ops, utf16_codec::ops>;
  pair::local_handle handle;
  generic_iconv_state *st = pair::open_local(&handle);
  st->conv_flags = ILLEGAL_REPLACE_HEX;
  std::string in = from_hex("80 41");
  std::string out(64, '\0');
  char *p = in.data();
  size_t p_left = in.size();
  char *o = out.data();
  size_t room = 6;  // the mark and two of the escape's six characters
  EXPECT_EQ(_generic_iconv(st, &p, &p_left, &o, &room), GENERIC_ICONV_FAILED);
  EXPECT_EQ(errno, E2BIG);
  EXPECT_EQ(p_left, 2u);
  room = 64;
  o = out.data();
  EXPECT_EQ(_generic_iconv(st, &p, &p_left, &o, &room), 0u);
  EXPECT_EQ(to_hex(out.substr(0, 64 - room)), "FE FF 00 49 00 4C 00 2D 00 2D 00 38 00 30 00 41");
}

TEST(UnicodeFormsTranslation, EachFormTakesItsRepertoire) {
  struct repertoire_case {
    const encoding_desc *desc;
    const char *name;
    bool astral;  // carries U+10000-U+10FFFF and U+FFFE/U+FFFF
  };
  const repertoire_case cases[] = {
      {&ucs2le_desc, "UCS-2LE", false},  {&utf16_desc, "UTF-16", true},
      {&utf16be_desc, "UTF-16BE", true}, {&utf16le_desc, "UTF-16LE", true},
      {&utf32_desc, "UTF-32", true},     {&utf32be_desc, "UTF-32BE", true},
      {&utf32le_desc, "UTF-32LE", true},
  };
  for (const repertoire_case &c : cases) {
    const auto takes = [&](uint32_t cp) {
      uint32_t inc = 0;
      return c.desc->ucs4_to_inc(&inc, &cp, sizeof cp) == 4 && inc == cp;
    };
    for (const uint32_t cp : {0x0u, 0x41u, 0xD7FFu, 0xE000u, 0xFEFFu, 0xFFFDu})
      EXPECT_TRUE(takes(cp)) << c.name << " " << std::hex << cp;
    for (const uint32_t cp : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu})
      EXPECT_FALSE(takes(cp)) << c.name << " " << std::hex << cp;
    for (const uint32_t cp : {0xFFFEu, 0xFFFFu, 0x10000u, 0x10FFFFu})
      EXPECT_EQ(takes(cp), c.astral) << c.name << " " << std::hex << cp;
    // The hexadecimal strings' characters are their own incs, as
    // restoration needs, and the texts are the shared ones.
    EXPECT_EQ(c.desc->hex_to_int('a'), 10);
    EXPECT_EQ(c.desc->non_id_chars_len, 4u);
    EXPECT_EQ(c.desc->non_id_chars[0], 0x3Fu);
    EXPECT_EQ(c.desc->illegal_prefix[1], 0x4Cu);
  }
}

}  // namespace
