// The diagnostics log file: appending, the size cap with one old file, closing.
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "app/log.hpp"
#include "fixture.hpp"

namespace halvex::app::testing {
namespace {

std::string slurpFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(LogFile, OpeningAppendsToWhatIsThereAndCreatesPrivately) {
  TempDir dir;
  const auto path = dir.path / "autocorrect.log";
  for (int run = 0; run < 2; ++run) {
    auto l = Logger::Open(path);
    ASSERT_TRUE(l.has_value()) << l.error().message();
    (*l)->Line("run " + std::to_string(run));
    (*l)->Close();
  }
  EXPECT_EQ(logLines(path), (std::vector<std::string>{"run 0", "run 1"}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Each line is exactly "hh:mm:ss.uuuuuu message\n".
  EXPECT_TRUE(std::regex_match(slurpFile(path), std::regex(R"(\d\d:\d\d:\d\d\.\d{6} run 0\n\d\d:\d\d:\d\d\.\d{6} run 1\n)")));
}

TEST(LogFile, FullFileBecomesTheOneOldFile) {
  TempDir dir;
  const auto path = dir.path / "autocorrect.log";
  const std::uint64_t cap = 400;
  auto l = Logger::Open(path, cap);
  ASSERT_TRUE(l.has_value());
  // Each line is 16 + 1 + 8 + 1 = 26 bytes; 100 lines fill the file six times over.
  std::vector<std::string> all;
  for (int i = 0; i < 100; ++i) {
    char msg[16];
    std::snprintf(msg, sizeof msg, "line %03d", i);
    all.push_back(msg);
    (*l)->Line(msg);
    if (i % 10 == 9) (*l)->Flush();  // batches of ten reach the file one by one
  }
  (*l)->Close();
  const auto old = RotatedLog(path);
  EXPECT_EQ(old, dir.path / "autocorrect.log.1");
  const auto older = logLines(old), current = logLines(path);
  EXPECT_LT(std::filesystem::file_size(path), cap);
  EXPECT_GE(std::filesystem::file_size(old), cap);
  EXPECT_LT(std::filesystem::file_size(old), cap + 10 * 26);
  // Only the newest lines are kept, in order, with nothing lost between the two files.
  std::vector<std::string> kept = older;
  kept.insert(kept.end(), current.begin(), current.end());
  ASSERT_FALSE(kept.empty());
  const std::vector<std::string> tail(all.end() - static_cast<std::ptrdiff_t>(kept.size()), all.end());
  EXPECT_EQ(kept, tail);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "one current and one old file";
}

TEST(LogFile, ClosedLoggerDiscardsAndFlushReturns) {
  TempDir dir;
  const auto path = dir.path / "autocorrect.log";
  auto l = Logger::Open(path);
  ASSERT_TRUE(l.has_value());
  (*l)->Line("before");
  (*l)->Close();
  (*l)->Line("after");
  (*l)->Flush();
  (*l)->Close();
  EXPECT_EQ(logLines(path), (std::vector<std::string>{"before"}));
  Logger off;
  off.Line("nothing");
  off.Flush();
  off.Close();
}

}  // namespace
}  // namespace halvex::app::testing
