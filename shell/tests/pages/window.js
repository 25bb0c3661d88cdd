// Reports what the window gives this page, one console line per fact.
console.log('loaded ' + location.href);
const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
console.log('policy ' + (policy ? policy.content : 'none'));
console.log(
  'bridge ' + typeof window.gxDesktop + ' ' + typeof (window.gxDesktop && window.gxDesktop.invoke),
);
window.runCommand = function (name, args) {
  return window.gxDesktop.invoke(name, args).then(
    function (value) {
      console.log('answer ' + name + ' ' + JSON.stringify(value));
    },
    function (sentence) {
      console.log('refused ' + name + ' ' + sentence);
    },
  );
};

// Scripts made up at run time are refused like inline ones.
const added = document.createElement('script');
added.textContent = "console.log('added script ran')";
document.head.appendChild(added);
try {
  eval("console.log('eval ran')");
} catch (error) {
  console.log('eval refused');
}
fetch('https://example.com/').catch(function () {
  console.log('fetch elsewhere failed');
});
