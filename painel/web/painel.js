'use strict';
// The plant view: reads /api/dia every second and updates the page in place. Every text from the
// database goes into the page as text (textContent, text nodes), never as markup.

const TEXTOS = {
  1: {
    titulo: 'Painel da planta', dia: 'Dia', idioma: 'Idioma', aceitas: 'Aceitas', rejeitadas: 'Rejeitadas',
    linhas: 'Linhas', linhas_paradas: 'Linhas paradas', ultima_caixa: 'Última caixa', ha: 'há',
    em_producao: 'Em produção', parada: 'PARADA', sem_caixas: 'Sem caixas', rejeicoes: 'Rejeições por erro',
    codigo: 'Código', mensagem: 'Mensagem', quantidade: 'Qtde', por5min: 'Caixas por 5 minutos',
    produtos: 'Pesos líquidos por produto', produto: 'Produto', caixas: 'Caixas', limites: 'Limites (kg)',
    giveaway: 'Excesso sobre o nominal', ultimos: 'Últimos registros', hora: 'Hora', pre_etiqueta: 'Pré-etiqueta',
    caixa: 'Caixa', peso: 'Peso líq. (kg)', atualizado: 'Atualizado às', falha: 'Sem resposta do servidor',
    desatualizado: 'Dados antigos: o banco de dados não responde.',
    outro: 'Outras mensagens', nenhuma: 'Nenhuma', linha: 'Linha', fora: 'fora dos limites', dentro: 'dentro dos limites',
  },
  2: {
    titulo: 'Panel de la planta', dia: 'Día', idioma: 'Idioma', aceitas: 'Aceptadas', rejeitadas: 'Rechazadas',
    linhas: 'Líneas', linhas_paradas: 'Líneas paradas', ultima_caixa: 'Última caja', ha: 'hace',
    em_producao: 'En producción', parada: 'PARADA', sem_caixas: 'Sin cajas', rejeicoes: 'Rechazos por error',
    codigo: 'Código', mensagem: 'Mensaje', quantidade: 'Cant.', por5min: 'Cajas cada 5 minutos',
    produtos: 'Pesos netos por producto', produto: 'Producto', caixas: 'Cajas', limites: 'Límites (kg)',
    giveaway: 'Exceso sobre el nominal', ultimos: 'Últimos registros', hora: 'Hora', pre_etiqueta: 'Preetiqueta',
    caixa: 'Caja', peso: 'Peso neto (kg)', atualizado: 'Actualizado a las', falha: 'El servidor no responde',
    desatualizado: 'Datos antiguos: la base de datos no responde.',
    outro: 'Otros mensajes', nenhuma: 'Ninguno', linha: 'Línea', fora: 'fuera de límites', dentro: 'dentro de límites',
  },
  3: {
    titulo: 'Plant view', dia: 'Day', idioma: 'Language', aceitas: 'Accepted', rejeitadas: 'Rejected',
    linhas: 'Lines', linhas_paradas: 'Stopped lines', ultima_caixa: 'Last box', ha: '',
    em_producao: 'Running', parada: 'STOPPED', sem_caixas: 'No boxes', rejeicoes: 'Rejects by error',
    codigo: 'Code', mensagem: 'Message', quantidade: 'Qty', por5min: 'Boxes per 5 minutes',
    produtos: 'Net weights per product', produto: 'Product', caixas: 'Boxes', limites: 'Limits (kg)',
    giveaway: 'Giveaway over nominal', ultimos: 'Latest records', hora: 'Time', pre_etiqueta: 'Pre-label',
    caixa: 'Box', peso: 'Net wt (kg)', atualizado: 'Updated at', falha: 'No answer from the server',
    desatualizado: 'Old data: the database does not answer.',
    outro: 'Other messages', nenhuma: 'None', linha: 'Line', fora: 'outside limits', dentro: 'within limits',
  },
};
const LOCALES = { 1: 'pt-BR', 2: 'es', 3: 'en' };
const INTERVALO_MS = 1000;

const estado = { idioma: 0, data: '', ultimo: null, graficos: new Map(), linhas: new Map() };

function t(chave) { return TEXTOS[estado.idioma][chave] ?? chave; }

// el('td', {class: 'num'}, 'text', child...): strings become text nodes.
function el(tag, atributos, ...filhos) {
  const e = document.createElement(tag);
  for (const [nome, valor] of Object.entries(atributos || {})) e.setAttribute(nome, valor);
  for (const f of filhos) e.append(f instanceof Node ? f : document.createTextNode(f == null ? '' : String(f)));
  return e;
}

function numero(v, casas = 0) {
  if (v == null) return '–';
  return new Intl.NumberFormat(LOCALES[estado.idioma], { minimumFractionDigits: casas, maximumFractionDigits: casas }).format(v);
}

function duracao(segundos) {
  if (segundos == null) return '–';
  const h = Math.floor(segundos / 3600), m = Math.floor((segundos % 3600) / 60), s = Math.floor(segundos % 60);
  const texto = h > 0 ? `${h} h ${m} min` : m > 0 ? `${m} min ${s} s` : `${s} s`;
  return t('ha') ? `${t('ha')} ${texto}` : `${texto} ago`;
}

function idiomaInicial(padrao) {
  const pedido = Number(new URLSearchParams(location.search).get('idioma'));
  if (TEXTOS[pedido]) return pedido;
  if (TEXTOS[padrao]) return padrao;
  const navegador = (navigator.language || 'pt').slice(0, 2);
  return navegador === 'es' ? 2 : navegador === 'en' ? 3 : 1;
}

function traduzirFixos() {
  document.documentElement.lang = { 1: 'pt', 2: 'es', 3: 'en' }[estado.idioma];
  document.title = t('titulo');
  for (const e of document.querySelectorAll('[data-texto]')) e.textContent = t(e.dataset.texto);
  document.getElementById('idioma').value = String(estado.idioma);
}

function grafico(chave, canvas, config) {
  let g = estado.graficos.get(chave);
  if (g && g.canvas !== canvas) { g.destroy(); g = null; }
  if (!g) {
    g = new Chart(canvas, config);
    estado.graficos.set(chave, g);
  } else {
    g.data = config.data;
    g.options = config.options;
    g.update('none');
  }
}

function opcoesGrafico(empilhado) {
  return {
    animation: false, responsive: true, maintainAspectRatio: false,
    plugins: { legend: { display: empilhado, position: 'bottom', labels: { boxWidth: 12 } } },
    scales: { x: { stacked: empilhado, ticks: { maxRotation: 0, autoSkipPadding: 8 } }, y: { stacked: empilhado, beginAtZero: true, ticks: { precision: 0 } } },
  };
}

function cartaoLinha(id) {
  let c = estado.linhas.get(id);
  if (c) return c;
  const e = (campo, tag = 'strong', atributos = {}) => el(tag, { 'data-campo': campo, ...atributos });
  c = {
    raiz: el('section', { class: 'linha', 'data-linha': String(id) }),
    titulo: e('descricao', 'span'), situacao: e('situacao', 'span', { class: 'situacao' }),
    aceitas: e('aceitas'), rejeitadas: e('rejeitadas', 'strong', { class: 'rejeitadas-num' }), desde: e('desde', 'span'),
    erros: e('erros', 'tbody'), canvas5: el('canvas'), produtos: e('produtos', 'div'), ultimos: e('ultimos', 'tbody'),
    rotulos: {},
  };
  const rotulo = (chave) => (c.rotulos[chave] = el('span', {}, t(chave)));
  c.raiz.append(
    el('h2', {}, c.titulo, c.situacao),
    el('div', { class: 'numeros' },
      el('div', {}, rotulo('aceitas'), ' ', c.aceitas),
      el('div', {}, rotulo('rejeitadas'), ' ', c.rejeitadas),
      el('div', {}, rotulo('ultima_caixa'), ' ', c.desde)),
    el('h3', {}, rotulo('rejeicoes')),
    el('table', {}, el('thead', {}, el('tr', {}, el('th', {}, rotulo('codigo')), el('th', {}, rotulo('mensagem')), el('th', { class: 'num' }, rotulo('quantidade')))), c.erros),
    el('h3', {}, rotulo('por5min')),
    el('div', { class: 'grafico' }, c.canvas5),
    el('h3', {}, rotulo('produtos')),
    c.produtos,
    el('details', {}, el('summary', {}, rotulo('ultimos')),
      el('table', {}, el('thead', {}, el('tr', {}, ...['hora', 'pre_etiqueta', 'caixa', 'produto', 'peso', 'mensagem'].map((k) => el('th', {}, rotulo(k))))), c.ultimos)));
  document.getElementById('linhas').append(c.raiz);
  estado.linhas.set(id, c);
  return c;
}

function mostrarErros(c, linha, catalogo) {
  const codigos = Object.keys(linha.por_erro).sort();
  c.erros.replaceChildren(...(codigos.length === 0
    ? [el('tr', {}, el('td', { colspan: '3', class: 'vazio' }, t('nenhuma')))]
    : codigos.map((codigo) => el('tr', { 'data-codigo': codigo }, el('td', {}, codigo),
        el('td', {}, codigo === 'OUTRO' ? t('outro') : (catalogo[codigo] ?? codigo)),
        el('td', { class: 'num' }, numero(linha.por_erro[codigo]))))));
}

function mostrarPor5min(c, linha) {
  const f = linha.por_5min;
  const inicio = (n) => `${String(Math.floor(n / 12)).padStart(2, '0')}:${String((n % 12) * 5).padStart(2, '0')}`;
  grafico(`5min-${linha.id_linha_producao}`, c.canvas5, {
    type: 'bar',
    data: {
      labels: f.faixas.map(inicio),
      datasets: [
        { label: t('aceitas'), data: f.aceitas, backgroundColor: '#2a9d8f' },
        { label: t('rejeitadas'), data: f.rejeitadas, backgroundColor: '#e63946' },
      ],
    },
    options: opcoesGrafico(true),
  });
}

function mostrarProdutos(c, linha) {
  const vivos = new Set();
  c.produtos.replaceChildren(...linha.produtos.map((p) => {
    const chave = `peso-${linha.id_linha_producao}-${p.sequencial_produto}`;
    vivos.add(chave);
    const canvas = estado.graficos.get(chave)?.canvas ?? el('canvas');
    const d = p.distribuicao;
    const de = d.caixas.map((_, i) => d.de + i * d.largura);
    const fora = (kg) => kg < p.limite_minimo - 1e-9 || kg + d.largura > p.limite_maximo + 1e-9;
    grafico(chave, canvas, {
      type: 'bar',
      data: {
        labels: de.map((kg) => numero(kg, 2)),
        datasets: [{ label: t('caixas'), data: d.caixas, backgroundColor: de.map((kg) => (fora(kg) ? '#e63946' : '#457b9d')) }],
      },
      options: opcoesGrafico(false),
    });
    const giveaway = p.caixas_peso_padrao > 0
      ? el('div', { 'data-campo': 'giveaway' }, `${t('giveaway')}: ${numero(p.giveaway_kg, 3)} kg (${numero(p.giveaway_pct, 2)} %)`)
      : '';
    return el('div', { 'data-produto': String(p.sequencial_produto) },
      el('table', {}, el('tbody', {}, el('tr', {},
        el('td', { 'data-campo': 'produto' }, `${p.codigo_produto} – ${p.descricao}`),
        el('td', { class: 'num' }, `${t('caixas')}: `, el('span', { 'data-campo': 'caixas' }, numero(p.caixas))),
        el('td', { class: 'num' }, `${t('limites')}: ${numero(p.limite_minimo, 3)} – ${numero(p.limite_maximo, 3)}`)))),
      giveaway,
      el('div', { class: 'grafico-peso' }, canvas));
  }));
  for (const [chave, g] of estado.graficos)
    if (chave.startsWith(`peso-${linha.id_linha_producao}-`) && !vivos.has(chave)) { g.destroy(); estado.graficos.delete(chave); }
}

function mostrarUltimos(c, linha) {
  c.ultimos.replaceChildren(...linha.ultimos.map((r) => el('tr', { class: r.aceita ? 'aceita' : 'rejeitada', 'data-registro': String(r.id_producao_automatica) },
    el('td', {}, (r.data_criacao || '').slice(11)), el('td', {}, r.id_pre_etiqueta), el('td', {}, r.numero_caixa),
    el('td', {}, r.produto ? `${r.codigo_produto} – ${r.produto}` : ''), el('td', { class: 'num' }, numero(r.peso_liquido, 3)),
    el('td', { 'data-campo': 'mensagem' }, r.mensagem))));
}

function mostrarLinha(linha, dia) {
  const c = cartaoLinha(linha.id_linha_producao);
  for (const [chave, span] of Object.entries(c.rotulos)) span.textContent = t(chave);
  const semCaixas = linha.aceitas + linha.rejeitadas === 0;
  c.raiz.classList.toggle('parada', linha.parada);
  c.raiz.classList.toggle('sem-caixas', semCaixas);
  c.titulo.textContent = linha.descricao || `${t('linha')} ${linha.id_linha_producao}`;
  c.situacao.textContent = linha.parada ? t('parada') : semCaixas ? t('sem_caixas') : t('em_producao');
  c.aceitas.textContent = numero(linha.aceitas);
  c.rejeitadas.textContent = numero(linha.rejeitadas);
  c.desde.textContent = dia.hoje ? duracao(linha.segundos_desde_ultima) : (linha.ultima_caixa || '–').replace('T', ' ');
  mostrarErros(c, linha, dia.catalogo);
  mostrarPor5min(c, linha);
  mostrarProdutos(c, linha);
  mostrarUltimos(c, linha);
}

function mostrar(dia) {
  estado.ultimo = dia;
  if (!estado.idioma) { estado.idioma = idiomaInicial(dia.idioma); }
  traduzirFixos();
  if (!estado.data) document.getElementById('data').value = dia.data;
  for (const campo of ['aceitas', 'rejeitadas', 'linhas', 'linhas_paradas'])
    document.querySelector(`#resumo [data-campo="${campo}"]`).textContent = numero(dia.resumo[campo]);
  const presentes = new Set(dia.linhas.map((l) => l.id_linha_producao));
  for (const [id, c] of estado.linhas) if (!presentes.has(id)) { c.raiz.remove(); estado.linhas.delete(id); }
  for (const linha of dia.linhas) mostrarLinha(linha, dia);
  const e = document.getElementById('estado');
  e.classList.remove('falha');
  // The last day painel has, while the database does not answer: the time says how old it is.
  e.classList.toggle('desatualizado', Boolean(dia.desatualizado));
  const hora = `${t('atualizado')} ${(dia.agora || '').slice(11)}`;
  e.textContent = dia.desatualizado ? `${t('desatualizado')} ${hora}` : hora;
  document.body.dataset.atualizado = dia.agora;
}

async function atualizar() {
  try {
    const resposta = await fetch(`api/dia${estado.data ? `?data=${encodeURIComponent(estado.data)}` : ''}`, { cache: 'no-store' });
    if (!resposta.ok) throw new Error(String(resposta.status));
    mostrar(await resposta.json());
  } catch (erro) {
    const e = document.getElementById('estado');
    e.classList.add('falha');
    e.textContent = estado.idioma ? t('falha') : TEXTOS[1].falha;
  } finally {
    setTimeout(atualizar, INTERVALO_MS);
  }
}

function iniciar() {
  const parametros = new URLSearchParams(location.search);
  estado.data = parametros.get('data') || '';
  document.getElementById('data').value = estado.data;
  document.getElementById('data').addEventListener('change', (ev) => {
    estado.data = ev.target.value;
    const p = new URLSearchParams(location.search);
    if (estado.data) p.set('data', estado.data); else p.delete('data');
    history.replaceState(null, '', `?${p}`);
  });
  document.getElementById('idioma').addEventListener('change', (ev) => {
    estado.idioma = Number(ev.target.value);
    const p = new URLSearchParams(location.search);
    p.set('idioma', String(estado.idioma));
    history.replaceState(null, '', `?${p}`);
    if (estado.ultimo) mostrar(estado.ultimo);
  });
  atualizar();
}

document.addEventListener('DOMContentLoaded', iniciar);
