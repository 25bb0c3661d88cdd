// A page of every kind of thing the tokens paint, used by the browser tests of the theme.
import '../src/office.css';
import './showcase.css';
import { applyMode, applyStyle } from '../src/office-styles';

Object.assign(window, { gxTheme: { applyMode, applyStyle } });
