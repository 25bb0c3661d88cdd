// Runs in the page's head before anything is painted: puts the stored office style and colour
// mode on the root element so the first frame already has the right colours. Kept to plain ES5
// with no imports, because it runs before any bundle. Storage that throws (disabled, blocked)
// leaves the shipped style and system mode.
(function () {
  var root = document.documentElement;
  var theme = null;
  var style = null;
  try {
    theme = window.localStorage.getItem('gx.theme');
    style = window.localStorage.getItem('gx.style');
  } catch (e) {
    // nothing stored can be read: keep the defaults
  }
  if (theme === 'light' || theme === 'dark') root.setAttribute('data-theme', theme);
  root.setAttribute(
    'data-style',
    style === 'editorial' || style === 'concrete' ? style : 'terracotta',
  );
})();
