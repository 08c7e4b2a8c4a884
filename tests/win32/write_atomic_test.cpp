// The adapter's atomic file replacement under real failures: the file named
// keeps its old bytes or gets all the new ones, and no temporary file stays.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/win32/base.h"
#include "platform/win32/win32_system.h"

namespace qova::win32 {
namespace {

// Runs the adapter's writes against real files in a folder of this process's own. The constructor
// makes the folder under the system's temporary path and the destructor empties and removes it, so
// a test starts without files left by the one before. Tests write through system_ and then look at
// the disk with Read and Exists, which do not go through system_. The last test hands its writes
// to another thread and must wait for them before it reads.
class WriteAtomicTest : public ::testing::Test {
 protected:
  WriteAtomicTest() {
    char temp[MAX_PATH];
    ::GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "qova-atomic-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(folder_.c_str(), nullptr);
  }
  ~WriteAtomicTest() override {
    // The name may be a read-only file or a folder, so the attribute is cleared first and both
    // kinds of removal are tried; the call that does not fit just fails. The outer folder goes
    // last because only an empty one can be removed.
    for (const char* name : {"HIScore.dat", "HIScore.dat.new"}) {
      const std::string p = Path(name);
      ::SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileA(p.c_str());
      ::RemoveDirectoryA(p.c_str());
    }
    ::RemoveDirectoryA(folder_.c_str());
  }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  std::string Read(const std::string& name) const { return ReadWholeFile(Path(name), 1 << 20).value_or("<none>"); }
  // True for a folder of that name as well as for a file.
  bool Exists(const std::string& name) const {
    return ::GetFileAttributesA(Path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  Win32Files system_;
  std::string folder_;
};

TEST_F(WriteAtomicTest, ReplacesTheFileWhole) {
  Failure failure;
  ASSERT_TRUE(system_.WriteAtomic(Path("HIScore.dat"), "old", &failure)) << failure.Text();
  // The blanks and the \r\n must come back unchanged, which shows that nothing is trimmed or
  // translated.
  ASSERT_TRUE(system_.WriteAtomic(Path("HIScore.dat"), " 12000 \r\n", &failure)) << failure.Text();
  EXPECT_EQ(Read("HIScore.dat"), " 12000 \r\n");
  EXPECT_FALSE(Exists("HIScore.dat.new"));
}

// A write that fails half way (here: bytes the system cannot read from our
// memory) leaves the old file and takes its temporary file with it.
TEST_F(WriteAtomicTest, FailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  ASSERT_TRUE(system_.WriteAtomic(Path("HIScore.dat"), "old", nullptr));
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  const std::size_t page = info.dwPageSize;
  // Two adjoining pages, so that the bytes just past the readable one are ours to close off.
  auto* pages = static_cast<char*>(::VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old_protection = 0;
  ASSERT_TRUE(::VirtualProtect(pages + page, page, PAGE_NOACCESS, &old_protection));

  Failure failure;
  // The view begins 16 bytes before the boundary: 16 bytes can be read, the other 48 lie in the
  // closed page.
  EXPECT_FALSE(system_.WriteAtomic(Path("HIScore.dat"), std::string_view(pages + page - 16, 64), &failure));
  EXPECT_EQ(failure.what, "Could not write " + Path("HIScore.dat.new"));
  EXPECT_FALSE(failure.reason.empty());
  EXPECT_EQ(Read("HIScore.dat"), "old");
  EXPECT_FALSE(Exists("HIScore.dat.new")) << "the temporary file is gone";
  ::VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(WriteAtomicTest, FileThatCannotBeReplacedKeepsItsBytes) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& path);
    // Null where a folder holds the name and there are no bytes to compare.
    const char* expected_bytes;
  } cases[] = {
      {"read-only",
       [](const std::string& path) {
         HANDLE f = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         DWORD put = 0;
         ::WriteFile(f, "kept", 4, &put, nullptr);
         ::CloseHandle(f);
         ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       "kept"},
      {"a folder of that name", [](const std::string& path) { ::CreateDirectoryA(path.c_str(), nullptr); }, nullptr},
  };
  // The cases share one file name, so each round ends by clearing it; a read-only file left behind
  // would keep the next case from making its folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(Path("HIScore.dat"));
    Failure failure;
    EXPECT_FALSE(system_.WriteAtomic(Path("HIScore.dat"), "new", &failure));
    // The target is named here, not the .new file as in a failed write: the failure came at the
    // replacing step.
    EXPECT_EQ(failure.what, "Could not replace " + Path("HIScore.dat"));
    EXPECT_FALSE(failure.reason.empty());
    if (c.expected_bytes) {
      EXPECT_EQ(Read("HIScore.dat"), c.expected_bytes);
    }
    EXPECT_FALSE(Exists("HIScore.dat.new"));
    ::SetFileAttributesA(Path("HIScore.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(Path("HIScore.dat").c_str());
    ::RemoveDirectoryA(Path("HIScore.dat").c_str());
  }
}

}  // namespace
}  // namespace qova::win32

namespace qova::win32 {
namespace {

// The writer off the loop: the work runs on a thread of its own, in the
// order it was handed over, and the caller goes on at once.
TEST_F(WriteAtomicTest, TheWriterRunsEachWriteOffTheCallersThreadInTurn) {
  struct Outcome {
    // Set last in each piece of work and read first by the test, so the plain fields beside it are
    // complete once it reads 2.
    std::atomic<int> done{0};
    DWORD threads[2] = {};
    std::string seen_before_second;
  };
  // Shared with both pieces of work, so it outlives the test body if an assertion ends that early.
  auto outcome = std::make_shared<Outcome>();
  const std::string path = Path("HIScore.dat");
  // Holds the first write back until the test has seen that nothing is done yet.
  const HANDLE hold = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  system_.WriteLater([outcome, path, hold](FilePort& files) {
    ::WaitForSingleObject(hold, 5000);  // a slow disk
    outcome->threads[0] = ::GetCurrentThreadId();
    files.WriteAtomic(path, "first", nullptr);
    outcome->done = 1;
  });
  system_.WriteLater([outcome, path](FilePort& files) {
    outcome->threads[1] = ::GetCurrentThreadId();
    outcome->seen_before_second = files.ReadAll(path).value_or("<none>");
    files.WriteAtomic(path, "second", nullptr);
    outcome->done = 2;
  });
  EXPECT_EQ(outcome->done, 0) << "the caller did not wait";
  ::SetEvent(hold);
  // Waits about five seconds at most, 500 rounds of 10 ms, so a stuck writer fails the test
  // instead of hanging it.
  for (int i = 0; i < 500 && outcome->done != 2; ++i) ::Sleep(10);
  ::CloseHandle(hold);
  ASSERT_EQ(outcome->done, 2);
  EXPECT_EQ(outcome->seen_before_second, "first") << "in turn";
  EXPECT_EQ(Read("HIScore.dat"), "second");
  EXPECT_NE(outcome->threads[0], ::GetCurrentThreadId());
  EXPECT_EQ(outcome->threads[0], outcome->threads[1]) << "one writer";
}

}  // namespace
}  // namespace qova::win32
