#include "Vize/FileFactoryRegistry.h"

#include "Util/Assert.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/PathRules.h"
#include "Vize/PathName.h"

#include <algorithm>
#include <cstdlib>

namespace Kelto::Vize {

// Provided by the recognizers built into the library (GPLFileFactoryRecognizer.cpp).
// Calling it from here also keeps their code in every program linked with the
// library, which a static object nobody refers to would not be.
void RegisterBuiltInRecognizers(FileFactoryRegistry& registry);

namespace {

FileFactoryRegistry* s_instance = nullptr;

} // namespace

// A recognizer that goes away leaves the registry, so that no lookup calls through it
// afterwards. The registry is not created for it: when there is none, there is
// nothing to leave.
FileFactoryRecognizer::~FileFactoryRecognizer()
{
    if (s_instance)
        s_instance->RemoveRecognizer(this);
}

FileFactoryRegistry::FileFactoryRegistry() = default;

FileFactoryRegistry::~FileFactoryRegistry()
{
    // The recognizers are not owned; the cache releases the factories.
    m_recognizers.clear();
    m_cache.clear();
}

FileFactoryRegistry& FileFactoryRegistry::Instance()
{
    if (!s_instance) {
        static const bool releaseAtExit = std::atexit(&FileFactoryRegistry::Release) == 0;
        (void)releaseAtExit;
        s_instance = new FileFactoryRegistry;
        RegisterBuiltInRecognizers(*s_instance);
    }
    return *s_instance;
}

void FileFactoryRegistry::Release()
{
    FileFactoryRegistry* registry = s_instance;
    s_instance = nullptr;
    delete registry;
}

void FileFactoryRegistry::AddRecognizer(FileFactoryRecognizer* recognizer)
{
    m_recognizers.push_back(recognizer);
}

void FileFactoryRegistry::RemoveRecognizer(FileFactoryRecognizer* recognizer)
{
    m_recognizers.erase(std::remove(m_recognizers.begin(), m_recognizers.end(), recognizer),
                        m_recognizers.end());
}

void FileFactoryRegistry::ClearCache()
{
    m_cache.clear();
}

std::string FileFactoryRegistry::RegistryKey(const std::string& path)
{
    if (Util::FileExists(path)) {
        const PathName file(path);
        const PathName folder(file.Directory());
        if (file.BaseName() == folder.FileName())
            return Util::PathRules::NamesIgnoreCase ? Util::ToLower(folder.FullName()) : folder.FullName();
    }
    return Util::PathRules::NamesIgnoreCase ? Util::ToLower(path) : path;
}

CountedPtr<FileFactory> FileFactoryRegistry::GetFactory(const VizeDirectory& folder, bool writable)
{
    return GetFactory(folder.Path(), writable);
}

bool FileFactoryRegistry::IsEligibleFallback(const FileFactoryRecognizer& recognizer) const
{
    return m_recognizers.size() == 1 || recognizer.IsDefault();
}

CountedPtr<FileFactory> FileFactoryRegistry::Store(const std::string& key, CountedPtr<FileFactory> factory,
                                                   bool writable)
{
    m_cache[key] = FactoryEntry{factory, writable};
    return factory;
}

CountedPtr<FileFactory> FileFactoryRegistry::GetFactory(const std::string& path, bool writable)
{
    std::string copy(path);
    Util::PathRules::DropTrailingSeparator(copy);

    const std::string key = RegistryKey(copy);
    const auto cached = m_cache.find(key);
    if (cached != m_cache.end()) {
        if (writable && !cached->second.writable)
            m_cache.erase(cached);
        else
            return cached->second.factory;
    }

    if (Util::FileExists(copy)) {
        // A file: a track archive.
        FileFactoryRecognizer* chosen = nullptr;
        for (FileFactoryRecognizer* recognizer : m_recognizers) {
            if (recognizer->RecognizesArchive(copy)) {
                chosen = recognizer;
                break;
            }
        }
        if (!chosen) {
            for (FileFactoryRecognizer* recognizer : m_recognizers) {
                if (IsEligibleFallback(*recognizer) && recognizer->LooksLikeArchive(copy)) {
                    chosen = recognizer;
                    break;
                }
            }
        }
        if (!chosen) {
            for (FileFactoryRecognizer* recognizer : m_recognizers) {
                if (recognizer->LooksLikeArchive(copy)) {
                    chosen = recognizer;
                    break;
                }
            }
        }
        if (!chosen)
            return CountedPtr<FileFactory>();
        return Store(key, chosen->MakeFactoryForArchive(copy, writable), writable);
    }

    // A folder, existing or not.
    const VizeDirectory folder(copy);
    try {
        for (FileFactoryRecognizer* recognizer : m_recognizers) {
            if (recognizer->RecognizesFolder(folder))
                return Store(key, recognizer->MakeFactoryForFolder(folder, writable), writable);
        }
    } catch (const Util::XFileOpen&) {
        // Taken as no answer: the fallback below tries again and reports the error.
    }
    for (FileFactoryRecognizer* recognizer : m_recognizers) {
        if (IsEligibleFallback(*recognizer))
            return Store(key, recognizer->MakeFactoryForFolder(folder, writable), writable);
    }
    KELTO_UNSUPPORTED();
}

} // namespace Kelto::Vize
