// A page of every kind of thing the tokens paint, used by the browser tests of the theme.
import { render } from 'preact';
import '../src/office.css';
import { applyMode, applyStyle } from '../src/office-styles';
import { Gallery } from './Gallery';
import './showcase.css';

Object.assign(window, { gxTheme: { applyMode, applyStyle } });

const gallery = document.getElementById('gallery');
if (gallery) render(<Gallery />, gallery);
