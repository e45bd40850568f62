/*
 * Derives what the print dialog lays out: the source rectangle, the device's metrics read through
 * the print calls table, and from both the page geometry and placement stored in the session.
 */
#include "print/print_session.h"

#include "print/print_calls.h"

void print_source_rect(const PrintSession* session, int32_t* rect)
{
    // A stored selection only counts while selection printing is also switched on; otherwise the
    // whole image is used.
    if (session->print_selection && session->has_selection) {
        for (int i = 0; i < 4; ++i) rect[i] = session->selection[i];
        return;
    }
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = static_cast<int32_t>(session->width);
    rect[3] = static_cast<int32_t>(session->height);
}

bool print_device_metrics(const PrintSession*, HDC dc, PageGeometry* geometry)
{
    if (!dc) return false;
    const PrintCalls* calls = print_calls();
    auto caps = [&](int index) { return calls->get_device_caps(calls->context, dc, index); };
    DeviceCaps c{caps(LOGPIXELSX),   caps(LOGPIXELSY), caps(PHYSICALWIDTH),   caps(PHYSICALHEIGHT),
                 caps(HORZRES),      caps(VERTRES),    caps(PHYSICALOFFSETX), caps(PHYSICALOFFSETY)};
    return print_device_metrics_from(c, geometry);
}

bool print_page_metrics(PrintSession* session)
{
    PageGeometry g{};
    if (!print_device_metrics(session, session->information_context, &g)) return false;
    int32_t r[4];
    print_source_rect(session, r);
    // The source size goes in as double differences, so a selection of 100, 50, 500, 350 gives 400
    // by 300.
    print_fill_geometry(session->layout, double(r[2]) - r[0], double(r[3]) - r[1], session->dpi_x, session->dpi_y,
                        &g);
    session->geometry = g;
    return print_compute_layout(g, &session->placement);
}
