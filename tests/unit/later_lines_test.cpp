// qova.cfg's lines after 32 (the exit hold, the restart, player 2's side of
// a cocktail table, the metrics folder, the service control and the
// lockdown): missing they are their defaults (a 32-line file runs as
// before), good ones read, bad ones are named like every other line; the
// editor shows and saves them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/key_capture.h"
#include "editor/settings_form.h"
#include "settings/settings.h"
#include "tests/common/default_config.h"

namespace qova {
namespace {

using F = SettingsField;

std::string File(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

TEST(HoldAndRestartLines, MissingGoodAndBad) {
  std::vector<std::string> first32 = fixtures::ConfigLines{}.lines;
  first32.resize(32);
  struct Case {
    const char* name;
    std::vector<std::string> after32;
    std::int32_t hold_ms;
    bool restart;
    std::string problem;  // empty: none
  } cases[] = {
      {"32 lines: as before", {}, 0, false, ""},
      {"33 lines: RestartGame missing", {"2000"}, 2000, false, ""},
      {"both, as the editor writes them", {" 10000 ", "True"}, 10000, true, ""},
      {"both off", {" 0 ", "False"}, 0, false, ""},
      {"a hold too long", {"10001", "True"},  0, true,
       "line 33, ExitHoldMs (exit hold time): expected a number of milliseconds from 0 to 10000 (0: at once), "
       "found \"10001\""},
      {"a negative hold", {"-5"}, 0, false, "line 33, ExitHoldMs"},
      {"a hold in words", {"two seconds"}, 0, false, "line 33, ExitHoldMs"},
      {"a flag that is no flag", {"0", "maybe"}, 0, false,
       "line 34, RestartGame (restart a crashed game): expected True or False, found \"maybe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = first32;
    lines.insert(lines.end(), c.after32.begin(), c.after32.end());
    const CheckedSettings checked = CheckSettings(File(lines), DefaultSettings());
    EXPECT_EQ(checked.record.ExitHoldMs, c.hold_ms);
    EXPECT_EQ(checked.record.RestartGame, c.restart);
    const std::string problems = DescribeProblems(checked.problems, 5);
    EXPECT_EQ(problems.rfind(c.problem, 0), 0u) << problems;
    EXPECT_EQ(problems.empty(), c.problem.empty()) << problems;
    if (c.problem.empty()) {
      // The reader alone reads the same.
      const SettingsRecord read = ParseSettings(File(lines));
      EXPECT_EQ(read.ExitHoldMs, c.hold_ms);
      EXPECT_EQ(read.RestartGame, c.restart);
    }
  }
}

TEST(HoldAndRestartLines, AMissingLineIsNeverTheLastLineReadAgain) {
  std::vector<std::string> lines = fixtures::ConfigLines{}.lines;
  lines.resize(32);
  lines.back() = "True";  // Cocktail
  const SettingsRecord read = ParseSettings(File(lines));
  EXPECT_TRUE(read.Cocktail);
  EXPECT_FALSE(read.RestartGame);
  EXPECT_EQ(read.ExitHoldMs, 0);
}

TEST(HoldAndRestartLines, TheEditorShowsAndSavesThem) {
  using editor::Ctl;
  SettingsRecord record = DefaultSettings();
  record.ExitHoldMs = 2500;
  record.RestartGame = true;
  editor::SettingsForm form;
  form.Load(record);
  EXPECT_EQ(form.Text(Ctl::txtExitHold), "2500");
  EXPECT_TRUE(form.Checked(Ctl::chkRestart));
  const std::string saved = form.Save();
  EXPECT_EQ(form.SaveProblem(saved), std::nullopt);
  const std::vector<std::string_view> lines = TextFileLines(saved);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSettingsLines));
  EXPECT_EQ(lines[32], " 2500");
  EXPECT_EQ(lines[33], "True");
  EXPECT_EQ(ParseSettings(saved), record);

  // A missing file shows the defaults, and saves them.
  editor::SettingsForm fresh;
  fresh.Load(ParseSettings(std::nullopt));
  EXPECT_EQ(fresh.Text(Ctl::txtExitHold), "0");
  EXPECT_FALSE(fresh.Checked(Ctl::chkRestart));

  // What qova cannot take is refused, naming the box as the window shows it.
  for (const char* typed : {"abc", "20000", "-1", "1.5e3"}) {
    SCOPED_TRACE(typed);
    form.SetText(Ctl::txtExitHold, typed);
    const std::optional<std::string> refused = form.SaveProblem(form.Save());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, std::string("Hold Exit for (ms): \"") + typed +
                            "\" is not a number of milliseconds from 0 to 10000 (0: at once). Type a whole number.");
  }
  form.SetText(Ctl::txtExitHold, "0");
  EXPECT_EQ(form.SaveProblem(form.Save()), std::nullopt);
}

TEST(PlayerTwoLines, MissingGoodAndBad) {
  const std::vector<std::string> first35 = [] {
    std::vector<std::string> lines = fixtures::ConfigLines{}.lines;
    lines.resize(static_cast<std::size_t>(LineOf(F::Screen)));
    return lines;
  }();
  const std::string path = "\\\\?\\HID#VID_16C0&PID_05E1#7&2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  struct Case {
    const char* name;
    std::vector<std::string> after35;
    std::int32_t joy_id2, key2u, key2f;
    std::string path1, path2;
    std::string problem;  // empty: none
  } cases[] = {
      {"35 lines: no player 2, no paths", {}, 0, 0, 0, "", "", ""},
      {"as the editor writes them", {" 2 ", "87", "83", "65", "68", "81", "69", path, "port-4"}, 2, 87, 69, path,
       "port-4", ""},
      {"cut after the keys", {" 1 ", "87", "83", "65", "68", "81", "69"}, 1, 87, 69, "", "", ""},
      {"a controller number out of range", {"17"}, 0, 0, 0, "", "",
       "line 36, JoyId2 (player 2's controller number): expected a controller number from 1 to 16, or 0 for none, "
       "found \"17\""},
      {"a key code out of range", {"0", "256"}, 0, 0, 0, "", "",
       "line 37, Key2U (player 2's Up key): expected a key code from 0 to 255 (0: no key), found \"256\""},
      {"a key in words", {"0", "0", "0", "0", "0", "0", "F"}, 0, 0, 0, "", "", "line 42, Key2F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = first35;
    lines.insert(lines.end(), c.after35.begin(), c.after35.end());
    const CheckedSettings checked = CheckSettings(File(lines), DefaultSettings());
    EXPECT_EQ(checked.record.JoyId2, c.joy_id2);
    EXPECT_EQ(checked.record.Key2U, c.key2u);
    EXPECT_EQ(checked.record.Key2F, c.key2f);
    EXPECT_EQ(checked.record.JoyPath, c.path1);
    EXPECT_EQ(checked.record.JoyPath2, c.path2);
    const std::string problems = DescribeProblems(checked.problems, 5);
    EXPECT_EQ(problems.rfind(c.problem, 0), 0u) << problems;
    EXPECT_EQ(problems.empty(), c.problem.empty()) << problems;
    if (c.problem.empty()) {
      EXPECT_EQ(ParseSettings(File(lines)), checked.record);
    }
  }
}

TEST(PlayerTwoLines, TheEditorShowsAndSavesThem) {
  using editor::Ctl;
  SettingsRecord record = DefaultSettings();
  // Both players' controllers chosen and not attached now: their paths
  // are kept as loaded.
  record.JoyId = 1;
  record.JoyId2 = 2;
  record.Key2U = 87;
  record.Key2R = 68;
  record.JoyPath = "usb-port-3";
  record.JoyPath2 = "usb-port-4";
  editor::SettingsForm form;
  form.Load(record);
  EXPECT_EQ(form.Items(Ctl::cmbJoyId2).at(static_cast<std::size_t>(form.ListIndex(Ctl::cmbJoyId2))), "2");
  EXPECT_EQ(form.Text(Ctl::txt2U), "87");
  EXPECT_EQ(form.Text(Ctl::txt2R), "68");
  EXPECT_EQ(form.Text(Ctl::txt2J), "0");
  const std::string saved = form.Save();
  EXPECT_EQ(form.SaveProblem(saved), std::nullopt);
  EXPECT_EQ(ParseSettings(saved), record);

  // A key box of player 2 that holds no key code is refused by its name.
  form.SetText(Ctl::txt2D, "x");
  const std::optional<std::string> refused = form.SaveProblem(form.Save());
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->rfind("Player 2 (Cocktail Mode), Down: \"x\" is not a key code", 0), 0u) << *refused;
}

constexpr const char* kFolderExpected =
    "a folder's full path, such as C:\\Program Files\\windows_exporter\\textfile_inputs, or nothing for none";

TEST(MetricsFolderLine, MissingGoodAndBad) {
  const std::vector<std::string> first44 = [] {
    std::vector<std::string> lines = fixtures::ConfigLines{}.lines;
    lines.resize(static_cast<std::size_t>(LineOf(F::JoyPath2)));
    return lines;
  }();
  struct Case {
    const char* name;
    std::optional<std::string> line45;  // nullopt: the file ends after line 44
    bool good;
  } cases[] = {
      {"44 lines: none", std::nullopt, true},
      {"empty: none", "", true},
      {"windows_exporter's own", "C:\\Program Files\\windows_exporter\\textfile_inputs", true},
      {"a name in any script", "D:\\Кабинет 日本\\prom", true},
      {"forward slashes and a last one", "C:/metrics/", true},
      {"a drive's root", "e:\\", true},
      {"a share", "\\\\fleet-server\\textfile\\cab7", true},
      {"a relative folder", "metrics", false},
      {"a drive without its root", "C:metrics", false},
      {"a colon inside", "C:\\a:b", false},
      {"a bar", "C:\\a|b", false},
      {"a wildcard", "C:\\metrics\\*", false},
      {"a control character", "C:\\a\tb", false},
      {"a code page's byte, not UTF-8", "C:\\Caf\xE9", false},
      {"an overlong UTF-8 form", "C:\\\xC0\xAF", false},
      {"a UTF-8 character cut short", "C:\\\xE6\x97", false},
      {"the long-path prefix", "\\\\?\\C:\\metrics", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = first44;
    if (c.line45) lines.push_back(*c.line45);
    const CheckedSettings checked = CheckSettings(File(lines), DefaultSettings());
    const std::string problems = DescribeProblems(checked.problems, 5);
    if (c.good) {
      EXPECT_EQ(problems, "");
      EXPECT_EQ(checked.record.MetricsFolder, c.line45.value_or(""));
      EXPECT_EQ(ParseSettings(File(lines)), checked.record);
    } else {
      const std::string named =
          "line 45, MetricsFolder (metrics folder): expected " + std::string(kFolderExpected) + ", found \"";
      EXPECT_EQ(problems.rfind(named, 0), 0u) << problems;
      EXPECT_EQ(checked.record.MetricsFolder, "") << "the default in its place";
    }
  }
}

TEST(MetricsFolderLine, AUtf16FileNamesAFolderOfAnyScript) {
  std::vector<std::string> lines = fixtures::ConfigLines{}.lines;
  lines.at(static_cast<std::size_t>(LineOf(F::MetricsFolder) - 1)) = "D:\\Кабинет 日本";
  const std::string utf8 = File(lines);
  // The same text as Notepad's "Unicode": UTF-16, low byte first, with its mark.
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::uint32_t c = lead;
    std::size_t n = 1;
    if (lead >= 0xE0) c = lead & 0x0F, n = 3;
    else if (lead >= 0xC0) c = lead & 0x1F, n = 2;
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
    i += n;
  }
  const CheckedSettings checked = CheckSettings(utf16, DefaultSettings());
  EXPECT_TRUE(checked.problems.empty()) << DescribeProblems(checked.problems, 5);
  EXPECT_EQ(checked.record.MetricsFolder, "D:\\Кабинет 日本");
}

TEST(MetricsFolderLine, TheEditorShowsAndSavesIt) {
  using editor::Ctl;
  SettingsRecord record = DefaultSettings();
  record.MetricsFolder = "C:\\Program Files\\windows_exporter\\textfile_inputs\\Кабинет";
  editor::SettingsForm form;
  form.Load(record);
  EXPECT_EQ(form.Text(Ctl::txtMetrics), record.MetricsFolder);
  const std::string saved = form.Save();
  EXPECT_EQ(form.SaveProblem(saved), std::nullopt);
  const std::vector<std::string_view> lines = TextFileLines(saved);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSettingsLines));
  EXPECT_EQ(lines[44], record.MetricsFolder);
  EXPECT_EQ(ParseSettings(saved), record);

  // A missing file shows none, and saves none.
  editor::SettingsForm fresh;
  fresh.Load(ParseSettings(std::nullopt));
  EXPECT_EQ(fresh.Text(Ctl::txtMetrics), "");
  EXPECT_EQ(TextFileLines(fresh.Save()).at(44), "");

  // A folder qova could not use is refused by the box's name.
  form.SetText(Ctl::txtMetrics, "metrics");
  const std::optional<std::string> refused = form.SaveProblem(form.Save());
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, "Metrics Folder: \"metrics\" is not " + std::string(kFolderExpected) + ".");
  form.SetText(Ctl::txtMetrics, "");
  EXPECT_EQ(form.SaveProblem(form.Save()), std::nullopt);
}

// "line 46, KeyService (service key): expected ..." for the field's line.
std::string ProblemOf(SettingsField field, const std::string& rest) {
  return "line " + std::to_string(LineOf(field)) + ", " + std::string(NameOf(field)) + " " + rest;
}

TEST(ServiceAndLockdownLines, MissingGoodAndBad) {
  // Every line before the service key, as the editor writes them.
  const std::vector<std::string> before = [] {
    std::vector<std::string> lines = fixtures::ConfigLines{}.lines;
    lines.resize(static_cast<std::size_t>(LineOf(F::KeyService) - 1));
    return lines;
  }();
  struct Case {
    const char* name;
    std::vector<std::string> after;  // from the service key's line on
    std::int32_t key, button;
    std::string pin;
    bool lockdown;
    std::string problem;  // empty: none
  } cases[] = {
      {"none of them: as before, without lockdown", {}, 0, -1, "", false, ""},
      {"as the editor writes its defaults", {"0", "-1 ", "", "True"}, 0, -1, "", true, ""},
      {"all set", {"112", " 9 ", "UUDDLRLR", "True"}, 112, 9, "UUDDLRLR", true, ""},
      {"cut after the PIN: no lockdown", {"112", " 9 ", "UD"}, 112, 9, "UD", false, ""},
      {"lockdown off", {"0", "-1 ", "", "False"}, 0, -1, "", false, ""},
      {"a key code out of range", {"300"}, 0, -1, "", false,
       ProblemOf(F::KeyService, "(service key): expected a key code from 0 to 255 (0: no key), found \"300\"")},
      {"a button out of range", {"0", "32"}, 0, -1, "", false,
       ProblemOf(F::JoyService,
                 "(service button): expected a button number from 0 to 31, or -1 for none, found \"32\"")},
      {"a PIN too long", {"0", "-1", "UUDDLRLRU"}, 0, -1, "", false,
       ProblemOf(F::ServicePin, "(service PIN): expected a PIN of up to 8 of the letters U, D, L and R (the "
                                "stick's moves, such as UUDL), or nothing, found \"UUDDLRLRU\"")},
      {"a PIN of other letters", {"0", "-1", "UPDOWN"}, 0, -1, "", false, ProblemOf(F::ServicePin, "")},
      {"a PIN in small letters", {"0", "-1", "udlr"}, 0, -1, "", false, ProblemOf(F::ServicePin, "")},
      {"a PIN with a blank", {"0", "-1", "U D"}, 0, -1, "", false, ProblemOf(F::ServicePin, "")},
      {"a lockdown that is no flag", {"0", "-1", "", "on"}, 0, -1, "", false,
       ProblemOf(F::Lockdown, "(lockdown): expected True or False, found \"on\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = before;
    lines.insert(lines.end(), c.after.begin(), c.after.end());
    // A bad line is taken from the fallback: the editor's defaults, lockdown on.
    const CheckedSettings checked = CheckSettings(File(lines), DefaultSettings());
    const std::string problems = DescribeProblems(checked.problems, 5);
    EXPECT_EQ(problems.rfind(c.problem, 0), 0u) << problems;
    EXPECT_EQ(problems.empty(), c.problem.empty()) << problems;
    if (!c.problem.empty()) continue;
    EXPECT_EQ(checked.record.KeyService, c.key);
    EXPECT_EQ(checked.record.JoyService, c.button);
    EXPECT_EQ(checked.record.ServicePin, c.pin);
    EXPECT_EQ(checked.record.Lockdown, c.lockdown);
    EXPECT_EQ(ParseSettings(File(lines)), checked.record);
  }
  // A 32-line file runs as before: no service control, no lockdown.
  std::vector<std::string> first32 = before;
  first32.resize(32);
  const SettingsRecord old = ParseSettings(File(first32));
  EXPECT_EQ(old.KeyService, 0);
  EXPECT_EQ(old.JoyService, -1);
  EXPECT_FALSE(old.Lockdown);
  // The editor's defaults turn it on.
  EXPECT_TRUE(DefaultSettings().Lockdown);
}

TEST(ServiceAndLockdownLines, TheEditorShowsCapturesAndSavesThem) {
  using editor::Ctl;
  SettingsRecord record = DefaultSettings();
  record.JoyService = 12;
  record.ServicePin = "LRUD";
  record.Lockdown = false;
  editor::SettingsForm form;
  form.Load(record);
  EXPECT_EQ(form.Items(Ctl::cmbJoyService).at(static_cast<std::size_t>(form.ListIndex(Ctl::cmbJoyService))), "12");
  EXPECT_EQ(form.Text(Ctl::txtServicePin), "LRUD");
  EXPECT_FALSE(form.Checked(Ctl::chkLockdown));

  // The service key is captured as every key box is.
  editor::KeyCapture capture(form);
  ASSERT_TRUE(capture.KeyBoxClick(Ctl::txtService));
  EXPECT_EQ(capture.KeyDown(112), Ctl::txtService);
  form.SetValue(Ctl::chkLockdown, 1);
  const std::string saved = form.Save();
  EXPECT_EQ(form.SaveProblem(saved), std::nullopt);
  record.KeyService = 112;
  record.Lockdown = true;
  EXPECT_EQ(ParseSettings(saved), record);
  const std::vector<std::string_view> lines = TextFileLines(saved);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSettingsLines));
  EXPECT_EQ(lines[static_cast<std::size_t>(LineOf(F::KeyService) - 1)], "112");
  EXPECT_EQ(lines[static_cast<std::size_t>(LineOf(F::JoyService) - 1)], " 12");
  EXPECT_EQ(lines[static_cast<std::size_t>(LineOf(F::Lockdown) - 1)], "True");

  // "None" writes -1.
  form.SetListIndex(Ctl::cmbJoyService, 0);
  EXPECT_EQ(ParseSettings(form.Save()).JoyService, -1);

  // A PIN qova cannot use is refused, naming the box as the window shows it.
  for (const char* typed : {"ABC", "UUUUUUUUU", "u"}) {
    SCOPED_TRACE(typed);
    form.SetText(Ctl::txtServicePin, typed);
    const std::optional<std::string> refused = form.SaveProblem(form.Save());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, std::string("Service and Lockdown, Service PIN: \"") + typed +
                            "\" is not a PIN of up to 8 of the letters U, D, L and R (the stick's moves, such as "
                            "UUDL), or nothing.");
  }
}

}  // namespace
}  // namespace qova
