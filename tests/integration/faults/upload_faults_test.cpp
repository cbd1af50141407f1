// Uploads that the disk cannot take: a directory that cannot be made or
// written, a file size limit, a full file system. Each gets its 500 answer,
// leaves no file behind and the server goes on serving.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "http_client.h"
#include "identity_fixture.h"
#include "server_process.h"
#include "test_database.h"

namespace faulttest {
namespace {

namespace fs = std::filesystem;
using testsupport::HttpResponse;
using testsupport::ServerSettings;

constexpr char kBoundary[] = "faultFormBoundary";
constexpr char kSaveFailed[] = "保存文件失败";
constexpr uid_t kNobody = 65534;

std::string ImageForm(const std::string& content) {
  return std::string("--") + kBoundary +
         "\r\nContent-Disposition: form-data; name=\"image\"; "
         "filename=\"photo.png\"\r\nContent-Type: image/png\r\n\r\n" +
         content + "\r\n--" + kBoundary + "--\r\n";
}

HttpResponse Upload(int port, const std::string& token,
                    const std::string& content) {
  testsupport::HeaderList headers = identitytest::Bearer(token);
  headers.emplace_back(
      "Content-Type",
      std::string("multipart/form-data; boundary=") + kBoundary);
  return testsupport::Request(port, "POST", "/api/upload", headers,
                              ImageForm(content));
}

// Every name in the directory, hidden ones included; "<not a directory>"
// when it is none.
std::vector<std::string> Listing(const fs::path& directory) {
  std::error_code error;
  if (!fs::is_directory(directory, error)) return {"<not a directory>"};
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A small file system of its own mounted over `path`, seen only by the
// calling process (run in the server's child before the binary starts).
bool MountSmallFileSystem(const char* path) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV,
               "size=512k,mode=0755") == 0;
}

// Whether this machine lets a test process mount privately (root with the
// right to make mount namespaces).
bool PrivateMountsWork() {
  std::string dir = testsupport::MakeTempDir("mount-probe");
  pid_t child = fork();
  if (child == 0) _exit(MountSmallFileSystem(dir.c_str()) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  fs::remove(dir);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Fault {
  const char* name;
  // Prepares the working directory and the server's process for the fault.
  std::function<void(const fs::path& workdir, ServerSettings& settings)>
      arrange;
  std::string message;
  // The fault is about size: a small file is still taken.
  bool small_file_fits;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class UploadFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(UploadFaultTest, AnswersTheFailureLeavesNoFileAndKeepsServing) {
  if (!testsupport::TestDatabase::Available()) {
    GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
  }
  const Fault& fault = GetParam();
  if (std::string(fault.name) == "disk_full" && !PrivateMountsWork()) {
    GTEST_SKIP() << "private mounts are not permitted here";
  }
  testsupport::TestDatabase db("upload_fault");
  ServerSettings settings = identitytest::ServerSettingsFor(db);
  fs::path workdir = testsupport::MakeTempDir("upload-fault");
  settings.workdir = workdir.string();
  fault.arrange(workdir, settings);
  testsupport::ServerProcess server(settings);
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();
  std::string token =
      identitytest::Login(server.port(), "admin", identitytest::kAdminPassword);
  // What the server itself sees there, its own mounts included.
  fs::path uploads = fs::path("/proc") / std::to_string(server.pid()) / "root" /
                     workdir.relative_path() / "uploads";
  std::vector<std::string> before = Listing(uploads);

  HttpResponse failed = Upload(server.port(), token, std::string(2 << 20, 'x'));
  EXPECT_TRUE(identitytest::IsFailure(failed, 500, fault.message));
  EXPECT_EQ(Listing(uploads), before) << "a partial file was left";
  EXPECT_EQ(testsupport::Request(server.port(), "GET", "/api/health").status,
            200);
  EXPECT_EQ(testsupport::Request(server.port(), "GET", "/api/auth/me",
                                 identitytest::Bearer(token))
                .status,
            200);

  const std::string small(4096, 'y');
  HttpResponse again = Upload(server.port(), token, small);
  if (!fault.small_file_fits) {
    EXPECT_TRUE(identitytest::IsFailure(again, 500, fault.message));
    return;
  }
  ASSERT_EQ(again.status, 200) << again.body;
  std::string url(identitytest::Body(again)["data"].at("url").as_string());
  EXPECT_EQ(Listing(uploads),
            std::vector<std::string>{url.substr(url.rfind('/') + 1)});
  EXPECT_EQ(testsupport::Request(server.port(), "GET", url).body, small);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UploadFaultTest,
    ::testing::Values(
        Fault{"directory_is_a_file",
              [](const fs::path& workdir, ServerSettings&) {
                testsupport::WriteFile((workdir / "uploads").string(), "x");
              },
              "创建上传目录失败", false},
        // Root writes anywhere, so as root the server runs as nobody.
        Fault{"directory_not_writable",
              [](const fs::path& workdir, ServerSettings& settings) {
                fs::create_directories(workdir / "uploads");
                fs::permissions(workdir, fs::perms(0755));
                fs::permissions(workdir / "uploads", fs::perms(0555));
                if (geteuid() != 0) return;
                settings.before_exec = [] {
                  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                         setuid(kNobody) == 0;
                };
              },
              kSaveFailed, false},
        Fault{"file_size_limit",
              [](const fs::path& workdir, ServerSettings& settings) {
                fs::create_directories(workdir / "uploads");
                settings.before_exec = [] {
                  rlimit limit{1 << 20, 1 << 20};
                  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
                };
              },
              kSaveFailed, true},
        Fault{"disk_full",
              [](const fs::path& workdir, ServerSettings& settings) {
                fs::create_directories(workdir / "uploads");
                settings.before_exec = [path = (workdir / "uploads").string()] {
                  return MountSmallFileSystem(path.c_str());
                };
              },
              kSaveFailed, true}),
    [](const ::testing::TestParamInfo<Fault>& info) {
      return info.param.name;
    });

}  // namespace
}  // namespace faulttest
