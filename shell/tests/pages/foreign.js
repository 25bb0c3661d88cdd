console.log('foreign bridge ' + typeof window.gxDesktop);
window.gxDesktop
  .invoke('trusted_session_save', {
    email: 'owner@example.test',
    refreshToken: 'abcdefgh12',
    fresh: true,
  })
  .then(
    function (value) {
      console.log('foreign answer ' + JSON.stringify(value));
    },
    function (sentence) {
      console.log('foreign refused ' + sentence);
    },
  );
