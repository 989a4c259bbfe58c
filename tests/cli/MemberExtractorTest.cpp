// The extractor's way of putting a file in place, with the disk failing on purpose.

#include "tools/MemberExtractor.h"

#include "support/FaultInjection.h"
#include "support/TestSupport.h"

#include "Util/Exception.h"
#include "Util/Platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;
using Kelto::Cli::MemberExtractor;
namespace Platform = Kelto::Util::Platform;
using TestSupport::FailNthCall;
using TestSupport::FaultPoint;
using TestSupport::TempDir;

namespace {

// The bytes reach the disk before the member's name stands for them: a flush that
// fails leaves no file under the name (nor a hidden one), never an empty one.
TEST(MemberExtractor, AFileIsFlushedBeforeItTakesItsName)
{
    TempDir dir;
    TestSupport::WriteFile(dir / "source", {1, 2, 3, 4, 5, 6});
    int error = 0;
    const Platform::Handle source = Platform::Open(dir / "source", false, false,
                                                   Platform::OpenMode::OpenExisting, error);
    ASSERT_NE(source, Platform::InvalidHandle);

    MemberExtractor extractor(dir / "out", false);
    {
        FailNthCall failing(1000, EIO); // fails nothing; counts the calls
        extractor.Extract(source, 1, 4, "a.trk", "a.trk", nullptr);
        EXPECT_NE(std::find(failing.Calls().begin(), failing.Calls().end(), FaultPoint::Sync),
                  failing.Calls().end());
    }
    EXPECT_EQ(TestSupport::ReadFile(dir / "out/a.trk"), (TestSupport::Bytes{2, 3, 4, 5}));

    bool failed = false;
    for (int n = 1; !failed && n < 10; ++n) {
        FailNthCall failing(n, EIO);
        try {
            extractor.Extract(source, 1, 4, "b.trk", "b.trk", nullptr);
        } catch (const Kelto::Util::XFileWrite& caught) {
            if (failing.FiredAt() == FaultPoint::Sync) {
                failed = true;
                EXPECT_EQ(caught.GetName(), dir / "out/b.trk");
            }
        } catch (const Kelto::Util::Exception&) {
        }
        if (!failed)
            fs::remove(dir.Path() / "out/b.trk");
    }
    EXPECT_TRUE(failed) << "no flush was asked for";
    EXPECT_FALSE(fs::exists(dir.Path() / "out/b.trk"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "out"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.trk"});
    Platform::Close(source);
}

} // namespace
