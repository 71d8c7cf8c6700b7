#pragma once

// Documents whose second page cannot be loaded: a .kpf file reads as a .ktd
// does, but its second page is left to load when it is attached, and that
// load fails with the code and message below.

#include <document_model.h>
#include <ktd_reader.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kernviewtest
{

inline constexpr int kFailingPageCode = 9;
inline constexpr const char* kFailingPageMessage = "the second page is damaged";

class CFailingPageLoader : public crv::CDocumentLoader
{
public:
    bool Reads(const crv::Kernel&, const std::string& type) const override { return type == "KPF"; }

    int Load(crv::Kernel&, crv::Document& document, std::string& message) override
    {
        std::ifstream in(document.path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (int code = crv::ReadKtd(text.str(), document.path, document, message))
            return code;
        if (document.pages.size() > 1)
            for (const auto& image : document.pages[1]->images)
            {
                image->type = "KPF";
                image->pending = true;
            }
        return 0;
    }

    int LoadImage(crv::Kernel&, crv::Document&, crv::Page&, crv::Image&, std::string& message) override
    {
        message = kFailingPageMessage;
        return kFailingPageCode;
    }
};

// Registers the loader once for the process.
inline void UseFailingPageLoader()
{
    static const bool added = []
    {
        crv::AddDocumentLoader(std::make_unique<CFailingPageLoader>());
        return true;
    }();
    (void)added;
}

} // namespace kernviewtest
