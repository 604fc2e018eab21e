// The on-screen keyboard of a phone or a tablet. Where the browser makes the
// page shorter when it opens (interactive-widget=resizes-content, in the
// page's viewport), the bar at the bottom of the window stays above it by
// itself. Where the keyboard covers the page instead (Safari), the bar is
// lifted by the height the keyboard covers, which the visual viewport tells.

export function keep_above_keyboard(bar) {
  const viewport = globalThis.visualViewport;
  if (viewport === undefined)
    return;
  const place = () => {
    const covered = document.documentElement.clientHeight - viewport.offsetTop - viewport.height;
    // A page zoomed in shows part of the window: the bar stays where it is.
    bar.style.bottom = viewport.scale < 1.01 && covered >= 1 ? `${covered}px` : '';
  };
  viewport.addEventListener('resize', place);
  viewport.addEventListener('scroll', place);
}
