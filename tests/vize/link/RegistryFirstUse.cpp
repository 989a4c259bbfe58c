// A program that uses the factory registry and nothing else of the library. The
// built-in GPL recognizer lives in a source file that this program never names; it
// must be linked in and registered all the same, or the first GetFactory fails.

#include "Util/Exception.h"
#include "Vize/CamFacets.h"
#include "Vize/FileFactoryRegistry.h"
#include "Vize/GPLFileFactoryRecognizer.h"

#include "support/TestSupport.h"

#include <cstdio>
#include <cstring>

using namespace Kelto;

// With the argument "default-first" the built-in recognizer is asked for before the
// registry exists.
int main(int argc, char** argv)
{
    TestSupport::TempDir dir;
    try {
        if (argc > 1 && std::strcmp(argv[1], "default-first") == 0)
            Vize::GPLFileFactoryRecognizer::Default();
        auto factory = Vize::FileFactoryRegistry::Instance().GetFactory(Vize::VizeDirectory(dir.Str()),
                                                                        false);
        if (!factory || !std::dynamic_pointer_cast<Vize::GPLMakeCam>(factory->GetFacet<Vize::MakeCam>())) {
            std::fprintf(stderr, "no GPL factory\n");
            return 1;
        }
    } catch (const Util::Exception& e) {
        std::fprintf(stderr, "%s", e.GetText().c_str());
        return 1;
    }
    return 0;
}
