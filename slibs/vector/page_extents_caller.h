#pragma once

// The container whose page-extents question is being put to the host's
// hook (g_pageExtentsHook); null outside such a call. A host that shows
// several markup models at once answers for the one that asks.

class CEntityContainer;

const CEntityContainer* PageExtentsCaller();
