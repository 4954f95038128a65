// Reading panel.json documents: what is accepted, and the exact refusal texts.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "panels/community/read_panel_doc.h"

namespace {

using community::read_spec;
using community::Widget;

// Builds a document with n label widgets. The comma goes in front of every widget but the first,
// so n = 0 gives an empty array and no n leaves a trailing comma. The tests use it on both sides
// of the widget limit: 256 is accepted and 257 refused.
std::string widgets_doc(size_t n) {
  std::string w;
  for (size_t i = 0; i < n; ++i)
    w += fmt::format("{}{{\"type\":\"label\",\"text\":\"t{}\",\"x\":0,\"y\":0}}", i ? "," : "", i);
  return "{\"size\":[960,540],\"widgets\":[" + w + "]}";
}

// Each row pairs a document with the whole refusal text, so a change of wording, field order or
// position counting in the reader fails here.
TEST(PanelDocument, RefusalsNameTheProblemAndThePlace) {
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "panel.json: missing field `size` at line 1 column 2"},
      {"{\"size\": [960]}", "panel.json: invalid length 1, expected an array of length 2 at line 1 column 14"},
      {"{\"size\": [960, 540, 1]}", "panel.json: trailing characters at line 1 column 21"},
      {"{\"size\": [960, \"540\"]}", "panel.json: invalid type: string \"540\", expected f32 at line 1 column 20"},
      {widgets_doc(257), "panel.json: more than 256 widgets"},
      {R"({"size":[1,1],"widgets":[{"type":"knob","param":"a","x":0,"y":0,"size":9,"frames":2.0}]})",
       "panel.json: invalid type: floating point `2.0`, expected u32 at line 1 column 85"},
      {R"({"size":[1,1],"widgets":[{"type":"knob","param":"a","x":0,"y":0,"size":9,"frames":2.5}]})",
       "panel.json: invalid type: floating point `2.5`, expected u32 at line 1 column 85"},
      {R"({"size":[1,1],"widgets":[{"type":"knob","param":"a","x":0,"y":0,"size":9,"frames":-1}]})",
       "panel.json: invalid value: integer `-1`, expected u32 at line 1 column 84"},
      {R"({"size":[1,1],"widgets":[{"type":"knob","param":"a","x":0,"y":0,"size":9,"frames":4294967296}]})",
       "panel.json: invalid value: integer `4294967296`, expected u32 at line 1 column 92"},
      {R"({"size":[1,1],"widgets":[{"type":"image","src":"a.png","x":1,"x":2,"y":0,"w":1,"h":1}]})",
       "panel.json: duplicate field `x` at line 1 column 64"},
      {R"({"size":[1,1],"widgets":[{"type":"Knob","param":"a","x":0,"y":0,"size":9}]})",
       "panel.json: unknown variant `Knob`, expected one of `knob`, `slider`, `toggle`, `choice`, `label`, "
       "`value`, `image`, `stages` at line 1 column 39"},
      {R"({"size":[1,1],"widgets":[{"param":"a","x":0,"y":0,"size":9}]})",
       "panel.json: missing field `type` at line 1 column 59"},
      {R"({"size":[1,1],"widgets":[{"type":"knob","param":"a","x":0,"y":0}]})",
       "panel.json: missing field `size` at line 1 column 64"},
      {R"({"size":[1,1],"widgets":[{"type":"choice","param":"a","x":0,"y":0,"w":1,"h":1}]})",
       "panel.json: missing field `options` at line 1 column 78"},
      {R"({"size":[1,1],"widgets":[{"type":"knob","param":"a","x":"0","y":0,"size":9}]})",
       "panel.json: invalid type: string \"0\", expected f32 at line 1 column 59"},
      {R"({"size":[1,1],"widgets":[{"type":"knob","x":0,"y":0,"size":9,"param":null}]})",
       "panel.json: invalid type: null, expected a string at line 1 column 73"},
      {R"({"size":[1,1],"widgets":[{"type":"choice","param":"a","x":0,"y":0,"w":1,"h":1,"options":[1]}]})",
       "panel.json: invalid type: integer `1`, expected a string at line 1 column 90"},
      {"{\"size\":[1,1]} x", "panel.json: trailing characters at line 1 column 16"},
      {"{\"size\":[1,1],}", "panel.json: trailing comma at line 1 column 15"},
      {"{\"size\":[1,\n1]", "panel.json: EOF while parsing an object at line 2 column 2"},
      {"", "panel.json: EOF while parsing a value at line 1 column 0"},
      {"[]", "panel.json: invalid length 0, expected struct Spec with 5 elements at line 1 column 2"},
      {"[[1,1],null,null,null,[],5]", "panel.json: trailing characters at line 1 column 26"},
      {"5", "panel.json: invalid type: integer `5`, expected struct Spec at line 1 column 1"},
      // A module is someone else's code: unbounded nesting, oversize documents and numbers
      // beyond the range of 32-bit floats never get through.
      {"{\"size\":[1e39,1]}", "panel.json: number out of range at line 1 column 10"},
      {"{\"size\":[1,1],\"widgets\":[{\"type\":\"label\",\"text\":\"a\",\"x\":0,\"y\":-1e999}]}",
       "panel.json: number out of range at line 1 column 63"},
      {"{\"size\":[1,1],\"x\":" + std::string(70, '[') + std::string(70, ']') + "}",
       "panel.json: nested deeper than 64 levels"},
      {"{\"size\":[1,1],\"widgets\":[{\"type\":\"knob\",\"param\":\"a\",\"x\":0,\"y\":3e38,\"size\":1e39}]}",
       "panel.json: number out of range at line 1 column 75"},
      {"{\"size\":[1,1],\"widgets\":[{\"type\":\"image\",\"src\":\"a\",\"x\":0,\"y\":0,\"w\":1,\"h\":1},"
       "{\"type\":\"slider\",\"param\":\"a\",\"x\":0,\"y\":0,\"w\":-1e39,\"h\":1}]}",
       "panel.json: number out of range at line 1 column 122"},
      {"{\"size\":[1,1],\"widgets\":[{\"type\":\"knob\",\"type\":\"knob\",\"param\":\"a\",\"x\":0,\"y\":0,\"size\":9}]}",
       "panel.json: duplicate field `type` at line 1 column 46"},
      {std::string(community::kMaxDocBytes + 1, ' '), "panel.json: larger than 1048576 bytes"},
  };
  // Expectations rather than assertions let the remaining rows run after a mismatch. The document
  // is cut to 120 characters in the message because the last row is over a million spaces long.
  for (const auto& [doc, text] : cases) {
    auto r = read_spec(doc);
    EXPECT_FALSE(r.spec) << doc.substr(0, 120);
    EXPECT_EQ(r.error, text) << doc.substr(0, 120);
  }
}

// Covers what may be left out, what is ignored and what is kept unchecked, so that tightening the
// reader does not quietly refuse panels that load today.
TEST(PanelDocument, AcceptedDocumentsTakeTheirDefaults) {
  // At the top level `size` alone is enough: the three optional texts stay empty and the widget
  // list is empty, not an error.
  auto r = read_spec(R"({"size": [960, 540]})");
  // This has to be an assertion, since the lines below dereference the spec.
  ASSERT_TRUE(r.spec) << r.error;
  EXPECT_EQ(r.spec->size, (std::array<float, 2>{960, 540}));
  EXPECT_FALSE(r.spec->background);
  EXPECT_FALSE(r.spec->color);
  EXPECT_FALSE(r.spec->accent);
  EXPECT_TRUE(r.spec->widgets.empty());

  EXPECT_TRUE(read_spec(R"({"size": [10, 10]})").spec);
  // Exactly 256 widgets still pass; the refusal starts at 257.
  EXPECT_TRUE(read_spec(widgets_doc(256)).spec);
  // Unknown keys are skipped whatever their value, including nested objects and nulls, and a
  // `version` of 3 makes no difference.
  EXPECT_TRUE(read_spec(R"({"version": 3, "size": [1, 1], "meta": {"a": [1, {"b": null}]}})").spec);
  // 64 levels are within the cap (brackets inside strings do not count).
  EXPECT_TRUE(read_spec("{\"size\":[1,1],\"x\":" + std::string(63, '[') + std::string(63, ']') + ",\"t\":\"[[[[\"}").spec);

  // The checks below address these ten widgets by index, so a new one belongs at the end. The
  // document mixes the edge cases: null for an absent optional, `type` after other keys, an
  // unknown key, a number with an exponent, and one widget in positional form inside an otherwise
  // keyed document.
  r = read_spec(R"({"size":[960,540],"color":"red","accent":"#12345","background":null,"widgets":[
    {"type":"label","text":"Hi","x":1,"y":2},
    {"x":3,"y":4,"type":"label","text":"Lo","align":"Center","tooltip":"ignored","size":2e1},
    {"type":"knob","param":"zap","x":-5,"y":0.1,"size":72,"frames":0,"image":null},
    {"type":"knob","param":"zap","x":0,"y":0,"size":72,"frames":1},
    {"type":"stages","param":"zap","images":["lorvex0.png","lorvex1.png","lorvex2.png"],"x":84,"y":180,"w":272,"h":255},
    {"type":"choice","param":"mode","x":0,"y":0,"w":9,"h":9,"options":[]},
    ["slider","level",1,2,3,4],
    {"type":"toggle","param":"on","x":0,"y":0,"w":1,"h":1,"on":"a.png"},
    {"type":"value","param":"gain","x":0,"y":0},
    {"type":"image","src":"logo.png","x":0,"y":0,"w":1,"h":1}
  ]})");
  ASSERT_TRUE(r.spec) << r.error;
  const auto& w = r.spec->widgets;
  // Guards the indexing below, which would read past the end if a widget were dropped.
  ASSERT_EQ(w.size(), 10u);
  EXPECT_EQ(r.spec->color, "red");  // kept as written; drawing falls back to the default
  // The first label gives no size and takes 13; the second writes 2e1, which reads as 20.
  EXPECT_EQ(std::get<Widget::Label>(w[0].v).size, 13.0f);
  EXPECT_EQ(std::get<Widget::Label>(w[1].v).align, "Center");
  EXPECT_EQ(std::get<Widget::Label>(w[1].v).size, 20.0f);
  const auto& k = std::get<Widget::Knob>(w[2].v);
  EXPECT_EQ(k.x, -5.0f);
  // Compared exactly: the reader must arrive at the same float as the literal 0.1f.
  EXPECT_EQ(k.y, 0.1f);
  // Zero is kept as written and not replaced or refused, while the explicit null for `image` reads
  // as no image.
  EXPECT_EQ(k.frames, 0u);
  EXPECT_FALSE(k.image);
  EXPECT_EQ(std::get<Widget::Knob>(w[3].v).frames, 1u);
  EXPECT_EQ(std::get<Widget::Stages>(w[4].v).images.size(), 3u);
  // An empty options list is accepted, whereas leaving `options` out is refused in the table
  // above.
  EXPECT_TRUE(std::get<Widget::Choice>(w[5].v).options.empty());
  // The positional slider reads param, x, y, w, h from its array, so the last number, 4, lands in
  // h. The array stops there, which leaves the optional thumb empty.
  const auto& s = std::get<Widget::Slider>(w[6].v);
  EXPECT_EQ(s.param, "level");
  EXPECT_EQ(s.h, 4.0f);
  EXPECT_FALSE(s.thumb);
  EXPECT_EQ(std::get<Widget::Toggle>(w[7].v).on, "a.png");
  EXPECT_EQ(std::get<Widget::Value>(w[8].v).size, 13.0f);
  EXPECT_EQ(std::get<Widget::Image>(w[9].v).src, "logo.png");
}

// Arrays may stand in for objects, with position replacing the key. The order of the fields is
// therefore part of the format: inserting one in the middle would shift the values of existing
// documents.
TEST(PanelDocument, ThePositionalFormReadsFieldsInTableOrder) {
  // The outer array holds size, background, color, accent and widgets. Null holds a place without
  // setting it, so the accent stays empty here, and the null in the knob lets frames, the value
  // after it, be reached.
  auto r = read_spec(R"([[200, 120], "bg.png", "#101010", null, [["knob", "gain", 1, 2, 40, "Gain", null, 4]]])");
  ASSERT_TRUE(r.spec) << r.error;
  EXPECT_EQ(r.spec->background, "bg.png");
  EXPECT_FALSE(r.spec->accent);
  const auto& k = std::get<Widget::Knob>(r.spec->widgets.at(0).v);
  EXPECT_EQ(k.param, "gain");
  EXPECT_EQ(k.size, 40.0f);
  EXPECT_EQ(k.label, "Gain");
  EXPECT_EQ(k.frames, 4u);
  // Optional fields at the end may be left off entirely; size alone is a full document.
  EXPECT_TRUE(read_spec("[[1,1]]").spec);
  // Here the array ends before the required knob size. The reported length of 4 includes the
  // leading type name: "knob", "gain", 1, 2.
  EXPECT_EQ(read_spec(R"([[1,1],null,null,null,[["knob","gain",1,2]]])").error,
            "panel.json: invalid length 4, expected variant Knob with 9 elements at line 1 column 42");
}

TEST(PanelDocument, StringsDecodeEscapes) {
  auto r = read_spec(R"({"size":[1,1],"widgets":[{"type":"label","text":"a\"\u00e9\ud83d\ude00\n","x":0,"y":0}]})");
  ASSERT_TRUE(r.spec) << r.error;
  EXPECT_EQ(std::get<Widget::Label>(r.spec->widgets[0].v).text, "a\"\xC3\xA9\xF0\x9F\x98\x80\n");
  // Half a surrogate pair is refused, and so is a raw control byte on the next line. Both sit
  // under an unknown key, which shows that skipped values have their strings checked too.
  EXPECT_FALSE(read_spec("{\"size\":[1,1],\"a\":\"\\ud800\"}").spec);
  EXPECT_FALSE(read_spec("{\"size\":[1,1],\"a\":\"\x01\"}").spec);
}

}  // namespace
