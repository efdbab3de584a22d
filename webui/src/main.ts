import './first_sync';
import { mount } from 'svelte';
import './app.css';
import App from './components/App.svelte';
import { follow_theme_and_language } from './theme/follow.svelte';

follow_theme_and_language();

const app = mount(App, { target: document.getElementById('app')! });

export default app;
