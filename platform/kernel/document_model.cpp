// Loaders and the small helpers of the document model.

#include "document_model.h"

#include "crvkrnl.h"
#include "ktd_reader.h"

#include <cctype>

namespace crv
{

namespace
{

std::vector<std::unique_ptr<CDocumentLoader>>& Loaders()
{
    static std::vector<std::unique_ptr<CDocumentLoader>> loaders = []
    {
        std::vector<std::unique_ptr<CDocumentLoader>> list;
        list.push_back(MakeKtdLoader());
        return list;
    }();
    return loaders;
}

} // namespace

int Document::Kinds() const
{
    int kinds = 0;
    for (const auto& page : pages)
        for (const auto& image : page->images)
            kinds |= image->kind;
    return kinds;
}

void AddDocumentLoader(std::unique_ptr<CDocumentLoader> loader)
{
    auto& loaders = Loaders();
    loaders.insert(loaders.begin(), std::move(loader));
}

CDocumentLoader* FindDocumentLoader(const std::string& type)
{
    if (type.empty())
        return nullptr;
    for (const auto& loader : Loaders())
        if (loader->Reads(type))
            return loader.get();
    return nullptr;
}

std::string TypeOfExtension(const std::string& extension)
{
    std::string type;
    for (char c : extension)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return "";
        type += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return type.size() < VUI_TYPE_SIZE ? type : "";
}

std::string ExtensionOfPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot + 1);
}

} // namespace crv
