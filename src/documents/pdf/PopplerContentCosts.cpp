/*
 * Estimates, before anything is drawn, what a function or a tiling pattern's cell will cost, so
 * that a caller can charge for it first. A function is priced by its kind and size. A cell is
 * judged by its resource dictionary, then by reading its content stream. No state is kept between
 * calls.
 */
#include "documents/pdf/PopplerContentCosts.h"

#include <Function.h>
#include <GfxState.h>
#include <Object.h>
#include <Stream.h>
#include <goo/GooString.h>

#include <QtGlobal>

#include <algorithm>

namespace lectoria::PopplerContentCosts {

namespace {

// A pattern cell that draws nothing but itself is drawn once and copied, when its content is no longer.
constexpr qint64 selfContainedCellBytes = 64 * 1024;

double functionCost(const Function* function, int depth)
{
    // The depth limit ends the recursion through nested stitching functions; what lies deeper
    // counts as one.
    if (!function || depth > 8)
        return 1;
    switch (function->getType()) {
    case 0:
        // Each input doubles the corners, so 3 inputs cost 8. The clamp keeps the shift in range
        // and the cost at 16,777,216 at most.
        return double(qint64(1) << std::clamp(function->getInputSize(), 0, 24));
    case 3: {
        const auto* stitching = static_cast<const StitchingFunction*>(function);
        double cost = 1;
        // One evaluation runs a single part, so the dearest counts, not the sum.
        for (int i = 0; i < stitching->getNumFuncs(); ++i)
            cost = std::max(cost, 1 + functionCost(stitching->getFunc(i), depth + 1));
        return cost;
    }
    case 4: {
        const GooString* code = static_cast<const PostScriptFunction*>(function)->getCodeString();
        // Four characters count as one simple evaluation: a program of 400 costs 101.
        return 1 + (code ? double(code->getLength()) / 4 : 0);
    }
    default:
        return 1;
    }
}

} // namespace

double functionCost(const Function* function)
{
    return functionCost(function, 0);
}

bool drawsOnlyItself(GfxTilingPattern* pattern)
{
    if (Dict* resources = pattern->getResDict()) {
        const Object patterns = resources->lookup("Pattern");
        if (patterns.isDict() && patterns.dictGetLength() > 0)
            return false;
        const Object objects = resources->lookup("XObject");
        for (int i = 0; objects.isDict() && i < objects.dictGetLength(); ++i) {
            const Object object = objects.dictGetVal(i);
            if (!object.isStream() || !object.streamGetDict()->lookup("Subtype").isName("Image"))
                return false;
        }
        const Object fonts = resources->lookup("Font");
        for (int i = 0; fonts.isDict() && i < fonts.dictGetLength(); ++i) {
            const Object font = fonts.dictGetVal(i);
            if (!font.isDict() || font.dictLookup("Subtype").isName("Type3"))
                return false;
        }
        const Object states = resources->lookup("ExtGState");
        for (int i = 0; states.isDict() && i < states.dictGetLength(); ++i) {
            const Object graphicsState = states.dictGetVal(i);
            if (!graphicsState.isDict())
                return false;
            // A state without this entry gives null here, and None turns masking off: neither
            // refuses the cell.
            const Object mask = graphicsState.dictLookup("SMask");
            if (!mask.isNull() && !mask.isName("None"))
                return false;
        }
    }
    Object* content = pattern->getContentStream();
    if (!content || !content->isStream())
        return false;
    Stream* stream = content->getStream();
    stream->reset();
    qint64 length = 0;
    // Counts decoded bytes and stops one past the limit: 65,536 pass, while a longer stream leaves
    // the loop at 65,537 and is refused.
    while (length <= selfContainedCellBytes && stream->getChar() != EOF)
        ++length;
    stream->close();
    return length <= selfContainedCellBytes;
}

std::array<double, 4> cellBox(GfxTilingPattern* pattern)
{
    const double* box = pattern->getBBox();
    return { box[0], box[1], box[2], box[3] };
}

} // namespace lectoria::PopplerContentCosts
