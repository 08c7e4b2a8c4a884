#include "gamemem/memory_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gamemem/game_map.h"
#include "platform/fake/fake_platform.h"

namespace qova {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr ProcessId kPid = 4242;
constexpr std::uint32_t kAddr = 0x500000;
constexpr unsigned char kSentinel = 0xEE;

class MemoryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Eight mapped bytes of sentinel, so a write that is too wide shows.
    for (std::uint32_t i = 0; i < 8; ++i) mem().Set<unsigned char>(kAddr + i, kSentinel);
  }
  fake::FakeMemory& mem() { return sys.processes[kPid].memory; }
  void Bind() { gm.PID(static_cast<std::int32_t>(kPid)); }
  void Put(std::uint32_t address, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      mem().Set<char>(address + static_cast<std::uint32_t>(i), bytes[i]);
  }
  Bytes Peek(std::uint32_t address, std::size_t n) {
    Bytes out(n);
    EXPECT_TRUE(mem().Read(address, out.data(), n));
    return out;
  }

  fake::FakeSystem sys;
  MemoryManager gm{sys};
};

// ---- binding

TEST_F(MemoryManagerTest, BeforeBindingReadsAreZeroAndWritesChangeNothing) {
  mem().Set<std::int32_t>(kAddr, 1234);
  EXPECT_EQ(gm.PID(), 0);
  EXPECT_FALSE(gm.HasProcess());
  EXPECT_EQ(gm.readLong(kAddr), 0);
  EXPECT_EQ(gm.readString(4, kAddr), "");
  EXPECT_EQ(gm.readStringN(4, kAddr), "");
  gm.writeLong(kAddr, 99);
  EXPECT_EQ(mem().Get<std::int32_t>(kAddr), 1234);
}

TEST_F(MemoryManagerTest, PidIsKeptEvenWhenTheProcessCannotBeOpened) {
  sys.processes[kPid].openable = false;
  mem().Set<std::int32_t>(kAddr, 1234);
  Bind();
  EXPECT_EQ(gm.PID(), static_cast<std::int32_t>(kPid));
  EXPECT_FALSE(gm.HasProcess());
  EXPECT_EQ(gm.readLong(kAddr), 0);
  gm.writeLong(kAddr, 99);
  EXPECT_EQ(mem().Get<std::int32_t>(kAddr), 1234);

  gm.PID(77);  // a process that does not exist at all
  EXPECT_EQ(gm.PID(), 77);
  EXPECT_FALSE(gm.HasProcess());
}

TEST_F(MemoryManagerTest, OpensTheProcessOnceAtBindingAndReusesIt) {
  Bind();
  sys.processes[kPid].openable = false;  // a second open would now fail
  gm.writeLong(kAddr, 5);
  EXPECT_EQ(gm.readLong(kAddr), 5);
}

TEST_F(MemoryManagerTest, AccessesFailSilentlyOnceTheProcessIsGone) {
  Bind();
  mem().Set<std::int32_t>(kAddr, 1234);
  sys.processes.erase(kPid);
  EXPECT_EQ(gm.readLong(kAddr), 0);
  EXPECT_EQ(gm.readString(4, kAddr), "");
  gm.writeLong(kAddr, 1);  // must not bring the process back or crash
  EXPECT_EQ(sys.processes.count(kPid), 0u);
}

// ---- fixed-width writes: exact bytes, exact width, one system call

struct WriteCase {
  const char* name;
  std::function<void(MemoryManager&)> write;
  Bytes expected;  // the bytes at kAddr; the rest must keep the sentinel
};

TEST_F(MemoryManagerTest, WritesStoreLittleEndianBytesOfTheirWidthInOneCall) {
  const std::vector<WriteCase> cases = {
      {"writeByte", [](MemoryManager& m) { m.writeByte(kAddr, 0xAB); }, {0xAB}},
      {"writeInteger -1", [](MemoryManager& m) { m.writeInteger(kAddr, -1); }, {0xFF, 0xFF}},
      {"writeInteger 0x1234", [](MemoryManager& m) { m.writeInteger(kAddr, 0x1234); }, {0x34, 0x12}},
      {"write2Byte 0", [](MemoryManager& m) { m.write2Byte(kAddr, 0); }, {0x00, 0x00}},
      {"write2Byte 32767", [](MemoryManager& m) { m.write2Byte(kAddr, 32767); }, {0xFF, 0x7F}},
      {"write2Byte -1", [](MemoryManager& m) { m.write2Byte(kAddr, -1); }, {0x02, 0x80}},
      {"write2Byte -100", [](MemoryManager& m) { m.write2Byte(kAddr, -100); }, {0x65, 0x80}},
      {"write2Byte -32767", [](MemoryManager& m) { m.write2Byte(kAddr, -32767); }, {0x00, 0x00}},
      {"write2Byte -32768", [](MemoryManager& m) { m.write2Byte(kAddr, -32768); }, {0x01, 0x00}},
      {"writeLong -2", [](MemoryManager& m) { m.writeLong(kAddr, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"writeLong 0x12345678", [](MemoryManager& m) { m.writeLong(kAddr, 0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
      {"writeSingle 1.5", [](MemoryManager& m) { m.writeSingle(kAddr, 1.5f); }, {0x00, 0x00, 0xC0, 0x3F}},
      {"WritePtr 3 bytes",
       [](MemoryManager& m) {
         const unsigned char src[] = {1, 2, 3};
         EXPECT_EQ(m.WritePtr(kAddr, src, 3), 0);
       },
       {1, 2, 3}},
      {"WriteString", [](MemoryManager& m) { m.WriteString(kAddr, "XYZ"); }, {'X', 'Y', 'Z'}},
  };
  Bind();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const int writes_before = mem().writes;
    c.write(gm);
    Bytes expected = c.expected;
    expected.resize(8, kSentinel);
    EXPECT_EQ(Peek(kAddr, 8), expected);
    EXPECT_EQ(mem().writes - writes_before, 1);
  }
}

// ---- fixed-width reads

TEST_F(MemoryManagerTest, ReadsDecodeLittleEndianTwosComplement) {
  Bind();
  Put(kAddr, std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_EQ(gm.readLong(kAddr), -2);
  EXPECT_EQ(gm.readInteger(kAddr), -2);
  EXPECT_EQ(gm.readByte(kAddr), 0xFE);

  Put(kAddr, std::string("\x02\x80", 2));  // reads do not undo write2Byte's recoding
  EXPECT_EQ(gm.readInteger(kAddr), -32766);

  Put(kAddr, std::string("\x78\x56\x34\x12", 4));
  EXPECT_EQ(gm.readLong(kAddr), 0x12345678);

  Put(kAddr, std::string("\x00\x00\xC0\x3F", 4));
  EXPECT_FLOAT_EQ(gm.readSingle(kAddr), 1.5f);
}

TEST_F(MemoryManagerTest, WrittenValuesReadBack) {
  Bind();
  for (std::int32_t v : {0, 1, -1, 2147483647, -2147483647 - 1}) {
    gm.writeLong(kAddr, v);
    EXPECT_EQ(gm.readLong(kAddr), v);
  }
  for (std::int16_t v : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{32767}, std::int16_t{-32768}}) {
    gm.writeInteger(kAddr, v);
    EXPECT_EQ(gm.readInteger(kAddr), v);
  }
  gm.writeSingle(kAddr, -0.25f);
  EXPECT_EQ(gm.readSingle(kAddr), -0.25f);
}

// ---- unmapped and partly mapped addresses

TEST_F(MemoryManagerTest, UnmappedAddressesReadZeroOrEmpty) {
  Bind();
  constexpr std::uint32_t kUnmapped = 0x700000;
  // The last two mapped bytes followed by unmapped ones: no partial values.
  constexpr std::uint32_t kStraddle = kAddr + 6;
  for (std::uint32_t address : {kUnmapped, kStraddle}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(gm.readLong(address), 0);
    EXPECT_EQ(gm.readSingle(address), 0.0f);
    EXPECT_EQ(gm.readString(15, address), "");
    EXPECT_EQ(gm.readStringN(15, address), "");
    unsigned char block[4] = {9, 9, 9, 9};
    EXPECT_FALSE(gm.copyToType(block, 4, address));
    EXPECT_FALSE(gm.readBlock(address, block, 4));
  }
  EXPECT_EQ(gm.readInteger(kAddr + 7), 0);
  EXPECT_EQ(gm.readByte(kUnmapped), 0);
}

TEST_F(MemoryManagerTest, WritesToUnmappedOrPartlyMappedAddressesChangeNothing) {
  Bind();
  const int writes_before = mem().writes;
  gm.writeLong(kAddr + 6, -1);
  gm.writeInteger(kAddr + 7, -1);
  gm.writeSingle(kAddr + 5, 1.0f);
  gm.WriteString(kAddr + 4, "ABCDEFGH");
  gm.writeByte(0x700000, 1);
  EXPECT_EQ(mem().writes, writes_before);
  EXPECT_EQ(Peek(kAddr, 8), Bytes(8, kSentinel));
}

TEST_F(MemoryManagerTest, WritePtrReturnsZeroWhetherOrNotTheWriteSucceeds) {
  const unsigned char src[] = {1, 2, 3, 4};
  EXPECT_EQ(gm.WritePtr(kAddr, src, 4), 0);  // unbound
  Bind();
  EXPECT_EQ(gm.WritePtr(0x700000, src, 4), 0);  // unmapped
  EXPECT_EQ(gm.WritePtr(kAddr, src, 4), 0);
  EXPECT_EQ(Peek(kAddr, 4), Bytes({1, 2, 3, 4}));
}

TEST_F(MemoryManagerTest, CopyToTypeAndReadBlockCopyAndReportSuccess) {
  Bind();
  Put(kAddr, "ABCDEFGH");
  char out[8] = {};
  EXPECT_TRUE(gm.copyToType(out, 3, kAddr + 1));
  EXPECT_EQ(std::string(out), "BCD");
  char block[8] = {};
  EXPECT_TRUE(gm.readBlock(kAddr, block, 8));
  EXPECT_EQ(std::string(block, 8), "ABCDEFGH");
  EXPECT_FALSE(gm.copyToType(out, -1, kAddr));
}

// ---- texts

TEST_F(MemoryManagerTest, ReadStringCutsAtTheFirstNulWhileReadStringNKeepsAll) {
  Bind();
  Put(kAddr, std::string("AB\0CD", 5));
  EXPECT_EQ(gm.readString(5, kAddr), "AB");
  EXPECT_EQ(gm.readStringN(5, kAddr), std::string("AB\0CD", 5));
  EXPECT_EQ(gm.readString(0, kAddr), "");

  const std::string fifteen = "ABCDEFGHIJKLMNO";
  Put(kAddr, fifteen + "PQ");
  EXPECT_EQ(gm.readString(15, kAddr), fifteen);

  Put(kAddr, std::string("\0XY", 3));
  EXPECT_EQ(gm.readString(3, kAddr), "");
}

TEST_F(MemoryManagerTest, WriteStringWritesNoTerminatorAndEmptyWritesNothing) {
  Bind();
  Put(kAddr, "ABCDEF");
  gm.WriteString(kAddr, "XY");
  EXPECT_EQ(gm.readStringN(6, kAddr), "XYCDEF");

  const int writes_before = mem().writes;
  gm.WriteString(kAddr, "");
  EXPECT_EQ(mem().writes, writes_before);
  EXPECT_EQ(gm.readStringN(6, kAddr), "XYCDEF");
}

TEST_F(MemoryManagerTest, TextBytesPassThroughUnchanged) {
  Bind();
  const std::string ansi = "\xC4\xD6\xDC\xE9\xFF";  // ANSI letters above 127
  gm.WriteString(kAddr, ansi);
  EXPECT_EQ(gm.readString(5, kAddr), ansi);
}

// ---- the memory map

// The addresses as published in decimal, a second transcription against which
// the hexadecimal constants are checked.
TEST(MemoryMapTest, EveryCellHasItsPublishedAddressAndType) {
  struct Published {
    std::string_view name;
    std::uint32_t address;
    CellType type;
  };
  const std::vector<Published> published = {
      {"InputBits", 4315904, CellType::kInteger},      {"HighScore", 4342340, CellType::kLong},
      {"Player1Score", 4331520, CellType::kLong},      {"Player2Score", 4335396, CellType::kLong},
      {"Credits", 4342412, CellType::kInteger},        {"ActivePlayer", 4301380, CellType::kByte},
      {"ScreenRotation", 4325821, CellType::kByte},    {"HighScoreText1", 4335468, CellType::kText},
      {"HighScoreText2", 4335488, CellType::kText},    {"HighScoreText3", 4335508, CellType::kText},
      {"HighScoreText4", 4335528, CellType::kText},    {"HighScoreText5", 4335548, CellType::kText},
      {"DisplayScale", 4292660, CellType::kSingle},    {"LivesSetting", 4225000, CellType::kInteger},
  };
  ASSERT_EQ(cells::kAll.size(), published.size());
  std::set<std::string_view> seen;
  for (const auto& p : published) {
    SCOPED_TRACE(std::string(p.name));
    const Cell* found = nullptr;
    for (const Cell& c : cells::kAll)
      if (c.name == p.name) found = &c;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->address, p.address);
    EXPECT_EQ(found->type, p.type);
    EXPECT_TRUE(seen.insert(p.name).second);
  }
  EXPECT_EQ(cells::kTextLength, 15);
  EXPECT_EQ(free_play_patch::kOffset, 0x1556Cu);
  EXPECT_EQ(free_play_patch::kText, "FREE  PLAY  ");
  EXPECT_EQ(free_play_patch::kText.size(), 12u);
}

}  // namespace
}  // namespace qova
