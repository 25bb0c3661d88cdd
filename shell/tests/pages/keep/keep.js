// Two starts of the program against the real credential store: the first
// keeps a sign-in, the second finds it, renews it and forgets it.
(function () {
  var desktop = window.gxDesktop;
  function log(text) {
    console.log(text);
  }
  function call(name, args) {
    return desktop.invoke(name, args).then(
      function (value) {
        log(name + ' answered ' + JSON.stringify(value));
      },
      function (sentence) {
        log(name + ' refused ' + sentence);
      },
    );
  }
  var run = Number(localStorage.getItem('keep.run') || '0') + 1;
  localStorage.setItem('keep.run', String(run));
  log('run ' + run);
  var steps =
    run === 1
      ? [
          ['trusted_session_load', {}],
          [
            'trusted_session_save',
            { email: ' Owner@Example.TEST ', refreshToken: 'first.token_1', fresh: true },
          ],
        ]
      : [
          ['trusted_session_load', {}],
          [
            'trusted_session_save',
            { email: 'owner@example.test', refreshToken: 'second.token_2', fresh: false },
          ],
          ['trusted_session_load', {}],
          ['trusted_session_clear', {}],
          ['trusted_session_load', {}],
          ['trusted_session_clear', {}],
        ];
  steps
    .reduce(function (chain, step) {
      return chain.then(function () {
        return call(step[0], step[1]);
      });
    }, Promise.resolve())
    .then(function () {
      log('done');
    });
})();
