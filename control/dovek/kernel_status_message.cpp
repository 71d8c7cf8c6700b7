/*
 * Turns a kernel status (a category, a markup code and a load code) into a user message taken from
 * a string table that is added to the module's resources on first use. KernelStatusMessage picks
 * the category's string. Categories 6 and 10 instead take a detail, built from the load code and
 * the file name or from the markup code, and FillTableString puts it in place of %s. A code
 * missing from the tables is reported by number through the unregistered-status string.
 */
#include "kernel_status_message.h"

#include "standin_resource.h"

#include <string_view>

namespace
{

// Identifier to text; a %s takes the detail or file name and a %d takes the number when
// FillTableString fills them.
const StandInString kStrings[] = {
    {54002, "Unable to find file \"%s\"."},
    {54014, "Unable to open the file \"%s\"."},
    {54100, "Unregistered error status %d."},
    {54400, "Unable to allocate required memory."},
    {54401, "This file format is not supported."},
    {54402, "Unable to open folder."},
    {54403, "Unable to save the current view."},
    {54404, "An internal error occurred in the folder."},
    {54405, "File load error:\n   %s"},
    {54406, "An internal error occurred while attempting to view the file."},
    {54407, "Unable to restore the view."},
    {54408, "Only one file exists in the document stack."},
    {54409, "Redline error: %s"},
    {54420, "No markup file was specified."},
    {54421, "Unable to create new markup file."},
    {54422, "Redline file does not match source document."},
    {54423, "Unable to open markup file."},
    {54424, "Unable to write to the markup file."},
    {54429, "You already opened this markup for editing. Please close it, before opening it for review."},
    {54500, "Out of memory."},
    {54501, "Out of stack."},
    {54502, "Out of image cache space."},
    {54503, "Could not open file."},
    {54504, "Could not find file."},
    {54505, "Could not create file."},
    {54506, "Could not read from file."},
    {54507, "Could not write to file."},
    {54508, "File appears to be corrupt."},
    {54509, "Unsupported File Format."},
    {54510, "Could not create display image."},
    {54511, "File contains invalid entities."},
    {54512, "Could not register layer."},
    {54513, "Out of linestyle definitions."},
    {54514, "Source file's limits appear corrupt."},
    {54515, "Invalid page specified."},
    {54516, "Driver is not compatible with application."},
    {54517, "Cannot insert entities onto invalid layer."},
    {54518, "File contains invalid entities."},
    {54519, "Application callback reported an error."},
    {54520, "Internal library error."},
    {54521, "Hardware (access/floating point/integer) exception thrown."},
    {54522, "No 2D entities found. Can't display drawing."},
    {54523, "The document changed on disk after it was opened; open it again."},
};

const UINT kUnregisteredStatus = 54100;

HMODULE StringModule()
{
    // Runs once per process, on the first load, so the table is added before any LoadStringA.
    static const HMODULE module = []
    {
        HMODULE own = StandInCurrentModule();
        AddKernelStatusStrings(own);
        return own;
    }();
    return module;
}

std::string LoadText(UINT id)
{
    char buffer[1024];
    // A missing identifier gives an empty message; text longer than 1023 characters is cut.
    int length = LoadStringA(StringModule(), id, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string Unregistered(int32_t status)
{
    // The code fills the %d: category 99 gives "Unregistered error status 99."
    return FillTableString(LoadText(kUnregisteredStatus), {}, status);
}

struct CodeString
{
    int32_t code;
    UINT id;
};

// Load codes 6 and 7 name the file and are handled apart.
const CodeString kLoadCodes[] = {
    {3, 54500},  {4, 54501},  {5, 54502},  {8, 54505},  {9, 54506},  {10, 54507}, {11, 54508},
    {12, 54509}, {14, 54510}, {15, 54511}, {16, 54512}, {17, 54513}, {18, 54514}, {19, 54515},
    {20, 54516}, {21, 54517}, {22, 54518}, {23, 54519}, {24, 54520}, {25, 54521}, {26, 54522},
    {28, 54523},
};
// A code up to this value that has no entry (0, 1, 2, 13 or a negative one) gives an empty detail;
// 27, or any higher code without an entry, is shown by number.
const int32_t kLastLoadCode = 26;

const CodeString kMarkupCodes[] = {
    {1, 54420}, {2, 54421}, {3, 54422}, {4, 54423}, {5, 54424}, {6, 54429},
};

// Categories 6 and 10 carry a detail and are handled apart.
const CodeString kCategories[] = {
    {1, 54400}, {2, 54402}, {3, 54401}, {4, 54403}, {5, 54404}, {7, 54406}, {8, 54407}, {9, 54408},
};

template <size_t N>
UINT Find(const CodeString (&table)[N], int32_t code)
{
    // A linear scan; 0 means not found, and no table uses 0 as an identifier.
    for (const CodeString& entry : table)
    {
        if (entry.code == code)
        {
            return entry.id;
        }
    }
    return 0;
}

std::string LoadDetail(int32_t loadCode, std::string_view fileName)
{
    if (loadCode == 6)
    {
        // With a file name, code 6 and "a.dwg" give: Unable to open the file "a.dwg". Without one,
        // the generic string is used.
        return fileName.empty() ? LoadText(54503) : FillTableString(LoadText(54014), fileName, loadCode);
    }
    if (loadCode == 7)
    {
        return fileName.empty() ? LoadText(54504) : FillTableString(LoadText(54002), fileName, loadCode);
    }
    if (UINT id = Find(kLoadCodes, loadCode); id != 0)
    {
        return LoadText(id);
    }
    // Codes the kernel may add later are shown by number; the unused ones
    // below say nothing more.
    return loadCode > kLastLoadCode ? Unregistered(loadCode) : std::string();
}

std::string MarkupDetail(int32_t markupCode)
{
    // 0 means no markup error, so the detail is empty and the message ends after "Redline error:
    // ".
    if (markupCode == 0)
    {
        return {};
    }
    UINT id = Find(kMarkupCodes, markupCode);
    return id != 0 ? LoadText(id) : Unregistered(markupCode);
}

} // namespace

std::string FillTableString(std::string_view format, std::string_view text, int32_t number)
{
    std::string out;
    out.reserve(format.size() + text.size());
    for (size_t i = 0; i < format.size(); ++i)
    {
        // A trailing '%' and an unknown conversion such as %x are copied character by character.
        // Substituted text is not scanned again, so a % in a file name stays literal.
        if (format[i] == '%' && i + 1 < format.size())
        {
            char conversion = format[i + 1];
            if (conversion == 's' || conversion == 'd' || conversion == '%')
            {
                if (conversion == 's')
                {
                    out += text;
                }
                else if (conversion == 'd')
                {
                    out += std::to_string(number);
                }
                else
                {
                    out += '%';
                }
                // Steps past the conversion character that was just handled.
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void AddKernelStatusStrings(HMODULE module)
{
    StandInAddStrings(module, kStrings);
}

void KernelStatusMessage(std::string& text, int32_t category, int32_t markupCode, int32_t loadCode,
                         const char* fileName)
{
    // Cleared first, so category 0 leaves the message empty.
    text.clear();
    if (category == 0)
    {
        return;
    }
    std::string detail;
    UINT id = Find(kCategories, category);
    if (category == 6)
    {
        id = 54405;
        // A null file name counts as empty and picks the generic file string.
        detail = LoadDetail(loadCode, fileName != nullptr ? fileName : "");
    }
    else if (category == 10)
    {
        id = 54409;
        detail = MarkupDetail(markupCode);
    }
    else if (id == 0)
    {
        text = Unregistered(category);
        return;
    }
    // Category 6 with load code 3 gives "File load error:\n   Out of memory." For other categories
    // the detail is empty, and their strings have no %s or %d.
    text = FillTableString(LoadText(id), detail, 0);
}
